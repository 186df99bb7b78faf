/*
 * Makes the window, then applies format, setup and generator settings in that order, each only
 * when it asks for something.
 */
#include "MainWindow.h"

#include "CaptureFormatMenu.h"
#include "GeneratorWindow.h"
#include "MainFormImpl.h"
#include "WindowSetup.h"

std::unique_ptr<QWidget> NewMainWindow(const TCaptureFormat& format, const TSetup& setup,
                                       QList<TSetupProblem>& problems,
                                       const std::optional<generator::TGeneratorSettings>& generate) {
    auto window = std::make_unique<TMainForm>();
    if (!format.IsDefault()) window->captureFormats->Choose(format);
    if (setup != TSetup{}) problems += ApplySetup(*window, setup);
    // A problem already in the caller's list also keeps the generator silent.
    if (generate && problems.isEmpty()) window->generatorWindow->PlayAtStart(*generate);
    return window;
}
