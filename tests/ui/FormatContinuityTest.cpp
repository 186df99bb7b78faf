// Every sample the sound card records arrives, once and in order, at every capture format: the window records
// from the scripted sound device a stream whose every sample is known, and the sweeps the trace takes, the
// CSV of the last of them and a WAV recording of the whole stream must hold exactly that stream.
//
// The stream: channel 1 counts up, channel 2 down, one step a frame, each through the codes of its width but
// the last (0 to 254 at 8 bits, 0 to 65,534 at 16) so that the count's period, 255 or 65,535 frames, divides
// none of the lengths a fault would skip or repeat by (a device buffer of 20 ms, a block of the frame ring of
// 1,024 frames, 512 frames): such a stretch shows as a break in the count. A stretch lost whole shows in the
// number of frames.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "DataOut.h"
#include "MainFormImpl.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "support/ComboBoxes.h"
#include "support/FrameCount.h"
#include "support/Waiting.h"
#include "support/WavReading.h"
#include "support/WindowOnScriptedDevice.h"

using namespace platform::audio;
using testing_support::Pick;
using testing_support::WaitUntil;

namespace {

using testing_support::WavCodes;

using testing_support::FormatRow;

using testing_support::CodeOf;
using testing_support::CountCode;
using testing_support::CountPeriod;

// The stream's frames [first, first + frames) as the sound card's bytes: little-endian at 16 bits.
std::vector<uint8_t> Bytes(const TCaptureFormat& format, int64_t first, int64_t frames) {
    std::vector<uint8_t> bytes;
    for (int64_t n = first; n < first + frames; ++n)
        for (int c = 0; c < format.channels; ++c) {
            const uint32_t code = CountCode(format, n, c);
            bytes.push_back(static_cast<uint8_t>(code & 0xFF));
            if (format.bits == 16) bytes.push_back(static_cast<uint8_t>(code >> 8));
        }
    return bytes;
}

// Where `got` (the codes of interleaved frames, from frame `first` of the stream on) departs from the
// stream's frames [first, first + frames): empty when it holds each of them, in order, and nothing more.
std::string Departure(const TCaptureFormat& format, const std::vector<uint32_t>& got, int64_t first,
                      int64_t frames) {
    const size_t channels = format.channels;
    const auto framesGot = static_cast<int64_t>(got.size() / channels);
    const auto frameText = [&](auto code) {
        std::string text = "(";
        for (size_t c = 0; c < channels; ++c) text += (c ? ", " : "") + std::to_string(code(c));
        return text + ")";
    };
    for (int64_t i = 0; i < std::min(framesGot, frames); ++i)
        for (size_t c = 0; c < channels; ++c)
            if (got[static_cast<size_t>(i) * channels + c] !=
                CountCode(format, first + i, static_cast<int>(c)))
                return "frame " + std::to_string(i) + " of " + std::to_string(frames) + " holds " +
                       frameText([&](size_t k) { return got[static_cast<size_t>(i) * channels + k]; }) +
                       " where " + frameText([&](size_t k) {
                           return CountCode(format, first + i, static_cast<int>(k));
                       }) +
                       " was expected";
    if (framesGot != frames || got.size() % channels != 0)
        return std::to_string(got.size()) + " samples where " + std::to_string(frames * format.channels) +
               " were expected";
    return {};
}

// The trace's sweeps, one after the other, as codes.
struct TraceCodes {
    TraceCodes(const TTrace& trace, const TCaptureFormat& format) {
        QObject::connect(&trace, &TTrace::changed, &context, [this, &trace, format] {
            ++sweeps;
            for (size_t i = 0; i < trace.Channel(0).size(); ++i)
                for (int c = 0; c < trace.ChannelCount(); ++c)
                    codes.push_back(CodeOf(format, trace.Channel(c)[i]));
        });
    }
    QObject context;
    int sweeps = 0;
    std::vector<uint32_t> codes;
};

// The samples of a CSV export, as codes, and its header line.
std::vector<uint32_t> CsvCodes(const QString& path, const TCaptureFormat& format, QString& header) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QTextStream in(&file);
    header = in.readLine();
    std::vector<uint32_t> codes;
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(',');
        for (qsizetype f = 1; f < fields.size(); ++f) codes.push_back(CodeOf(format, fields[f].toDouble()));
    }
    return codes;
}

class FormatContinuity : public testing_support::WindowOnScriptedDevice,
                         public ::testing::WithParamInterface<FormatRow> {
  protected:
    const TCaptureFormat& Format() const { return GetParam().format; }
    // The size of the buffers the program queued, in bytes.
    uint32_t BufferBytes() {
        for (const WaveInCallRecord& call : device->Calls())
            if (call.call == WaveInCall::AddBuffer) return call.header->dwBufferLength;
        return 0;
    }
    int AddedBuffers() { return device->CountOf(WaveInCall::AddBuffer); }
    // Plays the stream's first `frames` frames a buffer at a time, each while at least half the queued
    // buffers are free, as a sound card does; a last buffer part-filled is handed back as it is.
    void Play(int64_t frames) {
        const std::vector<uint8_t> stream = Bytes(Format(), 0, frames);
        const size_t bufferBytes = BufferBytes();
        ASSERT_GT(bufferBytes, 0u);
        int played = 0;
        for (size_t at = 0; at < stream.size(); at += bufferBytes, ++played) {
            ASSERT_TRUE(WaitUntil([&] { return AddedBuffers() >= played + WAVE_BUFFER_COUNT / 2; }));
            const size_t end = std::min(stream.size(), at + bufferBytes);
            ASSERT_EQ(device->Play(std::vector<uint8_t>(stream.begin() + at, stream.begin() + end)), 0u);
        }
        if (stream.size() % bufferBytes != 0) device->HandBackCurrentBuffer();
    }
};

TEST_P(FormatContinuity, EverySampleArrivesOnceAndInOrderInTheTraceTheCsvAndTheWav) {
    const TCaptureFormat& format = Format();
    form->captureFormats->Choose(format);
    Pick(form->cmbHorizResolution, 2);  // 50 ms
    const int64_t sweepFrames = format.FramesIn(50);
    constexpr int kSweeps = 8;
    const int64_t frames = kSweeps * sweepFrames;
    TraceCodes trace(*form->trace, format);
    const QTemporaryDir folder;
    const QString wav = QDir(folder.path()).filePath("stream.wav");
    const QString csv = QDir(folder.path()).filePath("sweep.csv");

    Pick(form->cmbSource, 0);  // "Audio Input"
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    ASSERT_EQ(device->LastFormat()->nSamplesPerSec, format.rateHz);
    ASSERT_EQ(device->LastFormat()->nChannels, format.channels);
    ASSERT_EQ(device->LastFormat()->wBitsPerSample, format.bits);
    form->dataOut->StartRecordingTo(wav);
    Play(frames);
    // Every frame has been through the painter once the last sweep is handed over, and the recorder's tap
    // has had it.
    ASSERT_TRUE(WaitUntil([&] { return trace.sweeps == kSweeps; }))
        << trace.sweeps << " sweeps of " << kSweeps << "; " << Departure(format, trace.codes, 0, frames);
    form->dataOut->StopRecording();
    form->dataOut->ExportCsvTo(csv);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);  // Stop

    EXPECT_EQ(Departure(format, trace.codes, 0, frames), "") << "the trace";
    QString header;
    EXPECT_EQ(Departure(format, CsvCodes(csv, format, header), frames - sweepFrames, sweepFrames), "")
        << "the CSV of the last sweep";
    EXPECT_EQ(header.count(','), format.channels) << header.toStdString();
    SF_INFO info{};
    EXPECT_EQ(Departure(format, WavCodes(wav, info), 0, frames), "") << "the WAV";
    EXPECT_EQ(info.samplerate, static_cast<int>(format.rateHz));
    EXPECT_EQ(info.channels, format.channels);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | (format.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8));
    EXPECT_EQ(form->chartBand->Text("lost"), "") << "the device dropped nothing";
    EXPECT_TRUE(boxes.boxes.empty());
}

// The formats of the "Input format" menu, then others that --rate, --channels and --bits ask for: each width
// and channel count, a buffer of 20 ms that spans one, two or more blocks of the frame ring (1,024 frames),
// and a rate whose 50 ms sweeps end inside a buffer.
const FormatRow kFormats[] = {
    {"Mono8Bit20000Hz", {20000, 1, 8}},       {"Stereo16Bit44100Hz", {44100, 2, 16}},
    {"Stereo16Bit48000Hz", {48000, 2, 16}},   {"Stereo16Bit96000Hz", {96000, 2, 16}},
    {"Stereo16Bit192000Hz", {192000, 2, 16}}, {"Mono16Bit102400Hz", {102400, 1, 16}},
    {"Mono16Bit103000Hz", {103000, 1, 16}},   {"Mono16Bit192000Hz", {192000, 1, 16}},
    {"Mono8Bit192000Hz", {192000, 1, 8}},     {"Stereo8Bit192000Hz", {192000, 2, 8}},
    {"Stereo8Bit44100Hz", {44100, 2, 8}},     {"Mono16Bit22050Hz", {22050, 1, 16}},
};

INSTANTIATE_TEST_SUITE_P(AtEveryFormat, FormatContinuity, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
