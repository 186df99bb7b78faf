/*
 * Converts the message from UTF-8 and hands it to the application's message box.
 */
#include "CaptureFailure.h"

#include <QString>

#include "platform/Application.h"

void ShowCaptureFailure(const std::string& message) {
    platform::Application::MessageBox(QString::fromStdString(message), QString::fromUtf8("Exceção"));
}
