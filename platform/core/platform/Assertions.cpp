/*
 * Turns a failed check into an exception whose message names the source unit and the line.
 */
#include "platform/Assertions.h"

namespace platform {

namespace {

// "/path/to/WaveInThread.cpp" -> "WaveInThread"
std::string UnitName(const char* sourceFile) {
    std::string name(sourceFile);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // The folder is already gone, so a dot in a folder's name cannot cut the result short.
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

void FailAssertion(const std::string& text, const char* sourceFile, int line) {
    throw EAssertionFailed(text + " (" + UnitName(sourceFile) + ", line " + std::to_string(line) + ")");
}

}  // namespace platform
