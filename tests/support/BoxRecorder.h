// Records the message boxes the program asks for instead of showing them, for as long as it exists.
#pragma once

#include <vector>

#include "platform/Application.h"
#include "support/QtPrinting.h"

namespace testing_support {

class BoxRecorder {
  public:
    BoxRecorder() {
        previous_ = platform::Application::SetBoxPresenter(
            [this](const platform::Application::BoxRequest& box) { boxes.push_back(box); });
    }
    ~BoxRecorder() { platform::Application::SetBoxPresenter(previous_); }

    std::vector<platform::Application::BoxRequest> boxes;  // the presenter runs on the GUI thread only

  private:
    platform::Application::BoxPresenter previous_;
};

}  // namespace testing_support
