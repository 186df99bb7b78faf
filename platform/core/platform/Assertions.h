// Exceptions and assertions of the platform layer.
//
// Failures are exceptions of class Exception (or a descendant). An assertion is checked in every build type,
// never compiled out, and a failed one raises EAssertionFailed with "<text> (<unit>, line <n>)", where <unit>
// is the source file's name without folder and extension and <n> the line of the assertion.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EAssertionFailed : public Exception {
  public:
    using Exception::Exception;
};

// Builds the assertion message and raises EAssertionFailed. The text is never used as a format.
[[noreturn]] void FailAssertion(const std::string& text, const char* sourceFile, int line);

}  // namespace platform

#define PLATFORM_ASSERT(condition, text)                                         \
    do {                                                                         \
        if (!(condition)) ::platform::FailAssertion((text), __FILE__, __LINE__); \
    } while (false)
