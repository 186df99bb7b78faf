// The frequency response measured from the command line, without a window:
//   --response START_HZ:STOP_HZ --response-csv FILE [--response-method sweep|stepped]
//   [--response-reference] [--output-device NAME] and the capture's --device, --rate, --channels, --bits
// plays the measurement's excitation on the output, records the input, writes the CSV (ResponseCsv.h) and
// ends with status 0; or prints why not and ends with a status that says which failure.
#pragma once

#include <QString>
#include <memory>

#include "CaptureFormat.h"

QT_BEGIN_NAMESPACE
class QTextStream;
QT_END_NAMESPACE

namespace platform::audio {
class WaveInDriver;
class WaveOutDriver;
}  // namespace platform::audio

// The statuses of a measurement that could not be made (beside the command line's own 1 and 2).
constexpr int kResponseNoDevice = 3;      // no input or no output could be opened
constexpr int kResponseClippedInput = 4;  // the input clipped
constexpr int kResponseNoSignalBack = 5;  // nothing came back above the noise
constexpr int kResponseCannotWrite = 6;   // the CSV file could not be written

struct TResponseRequest {
    bool asked = false;
    double startHz = 20, stopHz = 20000;
    QString csvFile;
    bool stepped = false;
    bool withReference = false;  // channel 2 takes the output straight back
    QString outputDevice;        // empty: the system's default
    TCaptureFormat format;
};

// The capture format fit for a range up to `stopHz`: the lowest of the output's rates whose 0.45 reaches
// it, 16 bits, two channels with the reference and one without.
TCaptureFormat ResponseFormatFor(double stopHz, bool withReference);

// Parses "START:STOP" into the request's range; false when it is not two numbers with 0 < START < STOP.
bool ParseResponseRange(const QString& text, TResponseRequest& request);

// Why the request's format cannot measure its range, or empty.
QString ResponseFormatProblem(const TResponseRequest& request);

int RunResponseMeasurement(const TResponseRequest& request, platform::audio::WaveInDriver& input,
                           std::shared_ptr<platform::audio::WaveOutDriver> output, QTextStream& out,
                           QTextStream& err, const QString& program);
