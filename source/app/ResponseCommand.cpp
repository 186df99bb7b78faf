/*
 * Measures a frequency response from the command line: it plays an excitation, records what comes
 * back, analyses it and writes a CSV file. ParseResponseRange, ResponseFormatFor and
 * ResponseFormatProblem prepare and check a request; RunResponseMeasurement takes the finished
 * request and returns the exit status. The sweep or stepped-sine object that supplies the
 * excitation also analyses the recording, so one object serves the whole run. Failures go through
 * Fail, with a status for each kind.
 */
#include "ResponseCommand.h"

#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "FunctionGenerator.h"
#include "Output.h"
#include "PlayAndRecord.h"
#include "ResponseCsv.h"
#include "SteppedSineMeasurement.h"
#include "SweepMeasurement.h"
#include "platform/audio/WaveOut.h"

namespace {

using namespace platform::audio;

// Counts the runs in all, the first one included.
constexpr int kAttempts = 3;

int Fail(QTextStream& err, const QString& program, const QString& why, int status) {
    err << program << ": " << why << "\n";
    err.flush();
    return status;
}

// The output's device by name, or why not.
QString ChooseOutput(TOutput& output, const QString& name) {
    // No name leaves the output as it was constructed, and the devices are not listed. An empty
    // result means success here.
    if (name.isEmpty()) return {};
    const OutputDeviceListing listing = output.Device()->ListOutputDevices();
    const auto found =
        std::find_if(listing.devices.begin(), listing.devices.end(),
                     [&](const OutputDevice& device) { return device.name == name.toStdString(); });
    if (found == listing.devices.end())
        return QStringLiteral("there is no output device named \"%1\"").arg(name);
    output.ChooseDevice(name.toStdString());
    return {};
}

// The rate comes from the request's format, so the excitation is computed for the rate it is
// played at. The level limit turns decibels into a share of full scale: -6 dB would give
// 10^(-6/20), about 0.501.
TResponseSettings Settings(const TResponseRequest& request) {
    TResponseSettings settings;
    settings.startHz = request.startHz;
    settings.stopHz = request.stopHz;
    settings.rateHz = request.format.rateHz;
    settings.withReference = request.withReference;
    // The output's level limit, as the generator keeps to it.
    settings.levelLimit = std::pow(10.0, generator::kDefaultLevelLimitDbfs / 20);
    return settings;
}

}  // namespace

// Only the channel count and the rate depend on the request; a reference needs the second channel
// to record the output coming straight back.
TCaptureFormat ResponseFormatFor(double stopHz, bool withReference) {
    TCaptureFormat format;
    format.bits = 16;
    format.channels = withReference ? 2 : 1;
    format.rateHz = OutputRateFor(stopHz);
    return format;
}

bool ParseResponseRange(const QString& text, TResponseRequest& request) {
    const QStringList ends = text.split(u':');
    if (ends.size() != 2) return false;
    bool startOk = false, stopOk = false;
    const double start = ends[0].toDouble(&startOk), stop = ends[1].toDouble(&stopOk);
    if (!startOk || !stopOk || !(start > 0) || !(stop > start)) return false;
    // Both ends are stored together after the checks, so a refused text leaves `request`
    // unchanged.
    request.startHz = start;
    request.stopHz = stop;
    return true;
}

QString ResponseFormatProblem(const TResponseRequest& request) {
    const TCaptureFormat& format = request.format;
    if (std::find(std::begin(kOutputRatesHz), std::end(kOutputRatesHz), format.rateHz) ==
        std::end(kOutputRatesHz))
        return QStringLiteral("--response plays and records at 44100, 48000, 96000 or 192000 Hz, not %1")
            .arg(format.rateHz);
    // The top of the range is a fixed share of the sampling rate, so a higher --rate allows a
    // higher stop frequency.
    if (request.stopHz > kHighestShareOfRate * format.rateHz)
        return QStringLiteral("%1 Hz is beyond what %2 Hz measures (up to %3 Hz)")
            .arg(request.stopHz)
            .arg(format.rateHz)
            .arg(kHighestShareOfRate * format.rateHz);
    if (request.withReference && format.channels != 2)
        return QStringLiteral("--response-reference records two channels, not one");
    if (format.bits != 16)
        return QStringLiteral("--response records 16-bit samples, not %1").arg(format.bits);
    return {};
}

int RunResponseMeasurement(const TResponseRequest& request, WaveInDriver& input,
                           std::shared_ptr<WaveOutDriver> outputDevice, QTextStream& out, QTextStream& err,
                           const QString& program) {
    TOutput output(std::move(outputDevice));
    if (const QString why = ChooseOutput(output, request.outputDevice); !why.isEmpty())
        return Fail(err, program, why, kResponseNoDevice);

    const TResponseSettings settings = Settings(request);
    // Exactly one of the two is created below, and whether `sweep` is set then decides which one
    // gives the excitation and analyses the recording.
    std::unique_ptr<TSweepMeasurement> sweep;
    std::unique_ptr<TSteppedSineMeasurement> stepped;
    TCsvDescription description{"", settings};
    if (request.stepped) {
        TSteppedSineSettings steppedSettings;
        steppedSettings.response = settings;
        stepped = std::make_unique<TSteppedSineMeasurement>(steppedSettings);
        // The cast keeps the text short: std::to_string writes a floating-point number with six
        // decimals.
        description.method = "stepped sine, " + std::to_string(static_cast<int>(settings.pointsPerDecade)) +
                             " points a decade";
    } else {
        TSweepSettings sweepSettings;
        sweepSettings.response = settings;
        sweep = std::make_unique<TSweepMeasurement>(sweepSettings);
        description.method = "exponential sine sweep, 1 s";
    }
    const std::vector<float>& excitation = sweep ? sweep->Excitation() : stepped->Excitation();
    const TRunFormat format{request.format.rateHz, request.format.channels, request.format.bits};
    // A run that the sound system interrupted (an underrun, lost frames) is made again, up to three times.
    TRecording recording;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        recording = PlayAndRecord(output, input, format, excitation, {});
        // Only an interruption is worth another run; a success or any other failure leaves the
        // loop at once.
        if (recording.outcome != TRunOutcome::Interrupted) break;
        err << program << ": " << QString::fromStdString(recording.why) << " Measuring again.\n";
        err.flush();
    }
    // Reached with an interruption too, when the last run also failed; its reason is then the one
    // reported.
    if (recording.outcome != TRunOutcome::Recorded)
        return Fail(err, program, QString::fromStdString(recording.why), kResponseNoDevice);

    // The second channel is passed as a view into `recording`, which has to live until the
    // analysis is done; an empty view says there is no reference.
    const TCapture capture{
        recording.channel1,
        request.withReference ? std::span<const float>(recording.channel2) : std::span<const float>(),
        recording.clipLevel};
    const TResponse response = sweep ? sweep->Analyse(capture) : stepped->Analyse(capture);
    // Written before the verdict is looked at, so the file is there for a clipped input or a
    // missing signal too. Opening it empties a file of that name.
    std::ofstream csv(request.csvFile.toStdString());
    if (csv) WriteResponseCsv(csv, response, description);
    // Closing writes out what is still buffered, so a full disk may show only now. The test after
    // it catches that as well as a file that could not be opened.
    csv.close();
    if (!csv)
        return Fail(err, program, QStringLiteral("cannot write %1").arg(request.csvFile),
                    kResponseCannotWrite);
    if (response.verdict == TResponseVerdict::ClippedInput)
        return Fail(err, program, QString::fromStdString(response.refusal), kResponseClippedInput);
    if (response.verdict == TResponseVerdict::NoSignalBack)
        return Fail(err, program, QString::fromStdString(response.refusal), kResponseNoSignalBack);
    // The latency is held in seconds, so 0.01234 is printed as "12.34 ms".
    out << "Measured " << response.points.size() << " points, round trip "
        << QString::number(response.latencySeconds * 1000, 'f', 2) << " ms: " << request.csvFile << "\n";
    out.flush();
    return 0;
}
