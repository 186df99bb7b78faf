// The main window as the program's start sees it: made, given the capture format and the setup the command
// line asked for, and then shown and run; nothing of its parts.
#pragma once

#include <QList>
#include <QWidget>
#include <memory>

#include "CaptureFormat.h"
#include "FunctionGenerator.h"
#include "Setup.h"

// A new main window at `format` (the default one untouched) with `setup` applied to it, as --setup does. The
// entries of `setup` it could not take are added to `problems`; the window is made all the same. With
// `generate` (--generate), the output plays it from the start.
std::unique_ptr<QWidget> NewMainWindow(const TCaptureFormat& format, const TSetup& setup,
                                       QList<TSetupProblem>& problems,
                                       const std::optional<generator::TGeneratorSettings>& generate = {});
