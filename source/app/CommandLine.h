// The program's command line, answered before the window opens and before anything needs a display:
//   --help, -h        what follows, on standard output
//   --version, -v     the program's name and version
//   --list-devices    the capture devices that --device takes, one a line, the system's default first
//   --device NAME     records "Audio Input" from that capture device instead of the system's default
//   --rate HZ, --channels 1|2, --bits 8|16
//                     the capture format (each left out keeps 20,000 Hz, 1 channel, 8 bits); one the
//                     device cannot record is refused like an unknown device
//   --span MS         sweeps of MS milliseconds, a step of the time base (0.05 to 10000); one shorter than
//                     the capture format offers is refused
//   --setup FILE      opens the window with the choices of a setup that "Save setup..." wrote; --device and
//                     the format's options, when given too, take the place of its device and format
//   --response START_HZ:STOP_HZ --response-csv FILE
//                     measures the frequency response from the output to the input without opening the
//                     window, writes it to FILE and exits (ResponseCommand.h); with --response-method
//                     sweep|stepped, --response-reference (channel 2 takes the output straight back) and
//                     --output-device NAME; its format is one fit for the range unless the options say
//   --generate WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS
//                     plays that wave on both channels of the output from the start (GenerateOption.h)
// With none of them the program starts as it always has. Qt's own options (-platform, -style, -display...)
// are left for the application object. A wrong option, a stray argument or a device name that is not among
// the capture devices is reported on standard error, and the program ends with status 2; so is a setup that
// cannot be read, or any entry of it that is wrong (each named), or names a device or format that is not
// here. When the sound system does not answer in time, or cannot start, the capture devices cannot be listed
// nor one chosen: standard error says so, and the program ends with status 1. A listing that finds no capture
// device says so on standard error too, and ends with status 0: it is the system's true answer; a malformed
// format option is refused even then. A setup is read without waiting on its file, which must be a regular
// one.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "CaptureFormat.h"
#include "FunctionGenerator.h"
#include "ResponseCommand.h"
#include "Setup.h"

QT_BEGIN_NAMESPACE
class QTextStream;
QT_END_NAMESPACE

namespace platform::audio {
class WaveInDriver;
}

constexpr int kCommandLineUsageError = 2;
constexpr int kCommandLineSoundSystemError = 1;

// Carries out `arguments` (the program's path first; as QCoreApplication::arguments gives them, so that the
// help names the program): prints to `out` or `err`, or chooses `device`'s capture device. Returns the status
// to end the program with, or nothing when the window should open.
// A capture format the options ask for goes to `format`, if given; the rest of a setup's entries (its device
// chosen, its format in `format`) go to `setup`, if given, for the window to apply, and the setup's file name
// to `setupFileName`, for naming what the window then refuses. What --generate asks the output to play goes
// to `generate`, if given. A frequency response asked for goes to `response` (its `asked` set), for the
// caller to measure instead of opening the window.
std::optional<int> RunCommandLine(const QStringList& arguments, const QString& version,
                                  platform::audio::WaveInDriver& device, QTextStream& out, QTextStream& err,
                                  TCaptureFormat* format = nullptr, TSetup* setup = nullptr,
                                  QString* setupFileName = nullptr,
                                  std::optional<generator::TGeneratorSettings>* generate = nullptr,
                                  TResponseRequest* response = nullptr);

// The name messages begin with: the program's file name, from the first of `arguments`.
QString ProgramName(const QStringList& arguments);

// Reports on `err` what is wrong with the setup `fileName`, a line "program: file: entry: why" for each
// problem (at most a screenful of them, then how many more), and returns the status to end the program with:
// what the command line finds and what the window refuses at start alike.
int ReportSetupProblems(QTextStream& err, const QString& program, const QString& fileName,
                        const QList<TSetupProblem>& problems);
