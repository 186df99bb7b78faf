// How the window shows a failure of the capture thread: a message box captioned "Exceção" with one OK
// button, on the GUI thread, returning once the user has closed it.
#pragma once

#include <string>

void ShowCaptureFailure(const std::string& message);
