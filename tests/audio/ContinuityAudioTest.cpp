// The real audio stack hands on every sample once and in order, at the formats a sound card records fastest
// and at the default. Run under with_private_pulseaudio.sh.
//
// A counter: the test loads a null sink of its own at the row's rate, channels and width, plays into it a
// count, channel 1 up and channel 2 down, one step a frame (as FormatContinuityTest plays into the scripted
// device), and records the sink's monitor at the same format. Nothing is resampled or converted on the way,
// so the recording holds the count itself; a stretch of it skipped or repeated shows as a break in the count.
// A player that falls behind on a busy machine leaves gaps that the sound server fills with silence (exact
// zeros at 16 bits, 128 at 8): the count may start afresh after a silent frame, and skip ahead by no more
// than the frames the window shows as LOST, and nowhere else.
//
// The tones: the "Stereo test tones" sink's 1 kHz at half scale on the left, recorded at each format of the
// menu above 48,000 Hz (the sound server resamples it), reads 1,000 Hz and −6.0 dBFS (20·log10(1/2)) in the
// window's measurements, and its spectrum holds no harmonic distortion worth the name.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "DataOut.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "Session.h"
#include "SpectrumWindow.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/ComboBoxes.h"
#include "support/FrameCount.h"
#include "support/Waiting.h"
#include "support/WavReading.h"

using testing_support::BoxRecorder;
using testing_support::Pick;
using testing_support::WaitUntil;

namespace {

using testing_support::WavCodes;

using testing_support::FormatRow;

uint32_t SilenceCode(const TCaptureFormat& format) { return format.bits == 16 ? 0 : 128; }

using testing_support::CodeOf;
using testing_support::CountCode;
using testing_support::CountPeriod;

// What a recording of the count holds: its frames, those in the count, the times the count started afresh
// after silence, the counts it skipped, and the first break (empty if none): a frame that is neither silent
// nor the count's next, unless it starts the count afresh after silence or skips counts the sound card
// dropped.
struct CountFollowed {
    int64_t frames = 0;
    int64_t counted = 0;
    int restarts = 0;
    int64_t skipped = 0;
    std::string firstBreak;
};

// Follows the count through `codes` (interleaved frames). The count may skip ahead, `mayMiss` counts in all:
// frames the sound card dropped, which the window shows as LOST.
CountFollowed FollowCount(const TCaptureFormat& format, const std::vector<uint32_t>& codes, int64_t mayMiss) {
    const size_t channels = format.channels;
    const auto at = [&](int64_t frame, size_t channel) {
        return codes[static_cast<size_t>(frame) * channels + channel];
    };
    const auto frameIs = [&](int64_t i, auto code) {
        for (size_t c = 0; c < channels; ++c)
            if (at(i, c) != code(static_cast<int>(c))) return false;
        return true;
    };
    const auto describe = [&](int64_t i) {
        std::string got;
        for (size_t c = 0; c < channels; ++c) got += (c ? ", " : "") + std::to_string(at(i, c));
        return "frame " + std::to_string(i) + " holds (" + got + ")";
    };
    CountFollowed followed;
    followed.frames = static_cast<int64_t>(codes.size() / channels);
    std::optional<int64_t> next;  // the count the next frame continues, once the count has begun
    bool afterSilence = true;     // the recording's start counts as silence
    for (int64_t i = 0; i < followed.frames; ++i) {
        // Channel 1 tells which count a frame of the count holds.
        const int64_t count = at(i, 0);
        if (next && frameIs(i, [&](int c) { return CountCode(format, *next, c); })) {
            ++*next, ++followed.counted;
            afterSilence = false;
            continue;
        }
        if (frameIs(i, [&](int) { return SilenceCode(format); })) {
            afterSilence = true;
            continue;
        }
        if (!frameIs(i, [&](int c) { return CountCode(format, count, c); })) {
            followed.firstBreak = describe(i) + ", no frame of the count";
            return followed;
        }
        const int64_t ahead =
            next ? (count - *next % CountPeriod(format) + CountPeriod(format)) % CountPeriod(format) : 0;
        if (next && !afterSilence && followed.skipped + ahead > mayMiss) {
            followed.firstBreak = describe(i) + " where the count " +
                                  std::to_string(*next % CountPeriod(format)) + " was due, after " +
                                  std::to_string(followed.counted) + " frames of the count";
            return followed;
        }
        if (next && afterSilence)
            ++followed.restarts;
        else
            followed.skipped += ahead;
        next = count + 1, ++followed.counted;
        afterSilence = false;
    }
    return followed;
}

// The stream's first `frames` frames of the count as the sound card's bytes: little-endian at 16 bits.
QByteArray CountBytes(const TCaptureFormat& format, int64_t frames) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(frames * format.channels * format.bits / 8));
    for (int64_t n = 0; n < frames; ++n)
        for (int c = 0; c < format.channels; ++c) {
            const uint32_t code = CountCode(format, n, c);
            bytes.append(static_cast<char>(code & 0xFF));
            if (format.bits == 16) bytes.append(static_cast<char>(code >> 8));
        }
    return bytes;
}

// Runs a PulseAudio client tool of the private server to its end; its standard output, trimmed.
QString Run(const QString& program, const QStringList& arguments, bool* ok = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    if (ok) *ok = ran;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

class RecordingAtAFormat : public ::testing::TestWithParam<FormatRow> {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
        platform::audio::WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override {
        if (form) form->session->Capture().RequestStop();
        form.reset();
    }
    const TCaptureFormat& Format() const { return GetParam().format; }
    // Records from `source` at the row's format until `sweeps` sweeps have come.
    void StartRecording(const std::string& source, uint64_t sweeps) {
        device->ChooseInputDevice(source);
        form->captureFormats->Choose(Format());
        form->session->Capture().RequestStart();
        const uint64_t until = form->trace->SweepsHandedOver() + sweeps;
        ASSERT_TRUE(
            WaitUntil([&] { return form->trace->SweepsHandedOver() >= until || !boxes.boxes.empty(); },
                      std::chrono::seconds(60)));
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

// A null sink of the row's format and a player of the count into it, for as long as the test runs.
class CountPlayed {
  public:
    explicit CountPlayed(const TCaptureFormat& format) {
        const bool stereo = format.channels == 2;
        const QString sampleFormat = format.bits == 16 ? QStringLiteral("s16le") : QStringLiteral("u8");
        const QString rate = QString::number(format.rateHz);
        bool ok = false;
        module =
            Run(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=scope_count"), QStringLiteral("rate=") + rate,
                 QStringLiteral("format=") + sampleFormat, QStringLiteral("channels=%1").arg(format.channels),
                 stereo ? QStringLiteral("channel_map=front-left,front-right")
                        : QStringLiteral("channel_map=mono")},
                &ok);
        if (!ok) return;
        // Twenty seconds of the count, from a file: the player never waits for a program to make it.
        QFile file(folder.filePath(QStringLiteral("count.raw")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(CountBytes(format, int64_t{format.rateHz} * 20)) < 0)
            return;
        file.close();
        player.start(
            QStringLiteral("pacat"),
            {QStringLiteral("--device=scope_count"), QStringLiteral("--rate=") + rate,
             QStringLiteral("--channels=%1").arg(format.channels), QStringLiteral("--format=") + sampleFormat,
             QStringLiteral("--latency-msec=100"), QStringLiteral("--raw"), file.fileName()});
        playing = player.waitForStarted(10000);
    }
    ~CountPlayed() {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(10000);
        }
        if (!module.isEmpty()) Run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    }
    bool Playing() const { return playing && player.state() == QProcess::Running; }

  private:
    QTemporaryDir folder;
    QString module;
    QProcess player;
    bool playing = false;
};

// The sweeps of the trace, one after the other, as codes.
struct TraceCodes {
    TraceCodes(const TTrace& trace, const TCaptureFormat& format) {
        QObject::connect(&trace, &TTrace::changed, &context, [this, &trace, format] {
            for (size_t i = 0; i < trace.Channel(0).size(); ++i)
                for (int c = 0; c < trace.ChannelCount(); ++c)
                    codes.push_back(CodeOf(format, trace.Channel(c)[i]));
        });
    }
    QObject context;
    std::vector<uint32_t> codes;
};

void ExpectTheWholeCount(const TCaptureFormat& format, const std::vector<uint32_t>& codes, const char* what,
                         uint64_t lostFrames) {
    const CountFollowed followed = FollowCount(format, codes, static_cast<int64_t>(lostFrames));
    std::printf(
        "%s: %lld frames, %lld of them in the count, which started afresh %d times after silence and "
        "skipped %lld counts (%llu frames LOST)\n",
        what, static_cast<long long>(followed.frames), static_cast<long long>(followed.counted),
        followed.restarts, static_cast<long long>(followed.skipped),
        static_cast<unsigned long long>(lostFrames));
    EXPECT_EQ(followed.firstBreak, "") << what;
    // Not silence only: the count is there, nearly whole.
    EXPECT_GE(followed.counted, followed.frames * 9 / 10) << what;
}

TEST_P(RecordingAtAFormat, ACountPlayedAtTheFormatArrivesWholeInTheTraceAndTheWav) {
    const TCaptureFormat& format = Format();
    const CountPlayed count(format);
    ASSERT_TRUE(count.Playing());
    Pick(form->cmbHorizResolution, 2);  // 50 ms
    // The first sweeps may come before the player's first samples.
    StartRecording("scope_count.monitor", 4);
    TraceCodes trace(*form->trace, format);
    QTemporaryDir folder;
    const QString wav = QDir(folder.path()).filePath(QStringLiteral("count.wav"));
    form->dataOut->StartRecordingTo(wav);
    const uint64_t until = form->trace->SweepsHandedOver() + 40;  // 2 s
    ASSERT_TRUE(
        WaitUntil([&] { return form->trace->SweepsHandedOver() >= until; }, std::chrono::seconds(60)));
    form->dataOut->StopRecording();
    form->session->Capture().RequestStop();
    ASSERT_TRUE(count.Playing()) << "the count went on to the end";

    const uint64_t lost = form->session->Capture().LostFrames();
    ExpectTheWholeCount(format, trace.codes, "the trace", lost);
    SF_INFO info{};
    ExpectTheWholeCount(format, WavCodes(wav, info), "the WAV", lost);
    EXPECT_EQ(info.samplerate, static_cast<int>(format.rateHz));
    EXPECT_EQ(info.channels, format.channels);
    // The recording may have begun after the first frames of the first of the 40 sweeps.
    EXPECT_GE(info.frames, format.FramesIn(39 * 50));
}

// At the default, the fastest formats of the menu, and a rate at which a 20 ms buffer (2,060 frames) ends
// just inside a third block of the frame ring, as --rate, --channels and --bits ask for it.
INSTANTIATE_TEST_SUITE_P(AtTheFormats, RecordingAtAFormat,
                         ::testing::Values(FormatRow{"Mono8Bit20000Hz", {20000, 1, 8}},
                                           FormatRow{"Stereo16Bit96000Hz", {96000, 2, 16}},
                                           FormatRow{"Mono16Bit103000Hz", {103000, 1, 16}},
                                           FormatRow{"Stereo16Bit192000Hz", {192000, 2, 16}},
                                           FormatRow{"Stereo8Bit192000Hz", {192000, 2, 8}}),
                         [](const ::testing::TestParamInfo<FormatRow>& row) {
                             return std::string(row.param.name);
                         });

// The readouts' figures, from their text: "Freq: 1000.00 Hz ... (-6.0 dBFS)" and "THD: 0.00 % (...)".
double Figure(const QString& text, const QString& pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

class ToneAtAFormat : public RecordingAtAFormat {};

TEST_P(ToneAtAFormat, TheLeftTestToneReadsItsFrequencyLevelAndNoDistortion) {
    form->findChild<TInstrument*>()->measurementsAction->trigger();
    Pick(form->cmbHorizResolution, 4);  // 200 ms: 200 periods of the tone
    form->spectrumWindow->ToggleAction()->trigger();
    QString band, spectrum;
    int sweeps = 0;
    QObject context;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        ++sweeps;
        band = form->chartBand->Line();
        spectrum = form->spectrumWindow->Readout()->text();
    });
    StartRecording("scope_stereo.monitor", 1);
    // The first sweeps may hold the stream's start, and a busy machine may leave a gap in the tone now and
    // then: one of the 30 sweeps after them must read the tone.
    const auto readsTheTone = [&] {
        const double hz = Figure(band, QStringLiteral(R"(Ch1 Freq: ([\d.]+) Hz)"));
        const double dbfs = Figure(band, QStringLiteral(R"(Ch1 Freq: .*? \((-?[\d.]+) dBFS\))"));
        const double thd = Figure(spectrum, QStringLiteral(R"(THD:\D*([\d.]+))"));
        return std::abs(hz - 1000.0) <= 0.5 && std::abs(dbfs + 6.0) <= 0.15 && thd <= 0.1;
    };
    const int first = sweeps;
    const bool read = WaitUntil([&] { return (sweeps > first + 2 && readsTheTone()) || sweeps > first + 30; },
                                std::chrono::seconds(60));
    form->session->Capture().RequestStop();
    std::printf("band: %s\nspectrum: %s\n", band.toStdString().c_str(), spectrum.toStdString().c_str());
    EXPECT_TRUE(read && readsTheTone()) << band.toStdString() << "\n" << spectrum.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AtTheMenusFastFormats, ToneAtAFormat,
                         ::testing::Values(FormatRow{"Stereo16Bit96000Hz", {96000, 2, 16}},
                                           FormatRow{"Stereo16Bit192000Hz", {192000, 2, 16}}),
                         [](const ::testing::TestParamInfo<FormatRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
