#include "MainWindow.h"

#include "CaptureFormatMenu.h"
#include "MainFormImpl.h"
#include "WindowSetup.h"

std::unique_ptr<QWidget> NewMainWindow(const TCaptureFormat& format, const TSetup& setup,
                                       QList<TSetupProblem>& problems) {
    auto window = std::make_unique<TMainForm>();
    if (!format.IsDefault()) window->captureFormats->Choose(format);
    if (setup != TSetup{}) problems += ApplySetup(*window, setup);
    return window;
}
