// Names the calling thread, as ps, top -H, gdb and perf show it: the program's threads are then told apart
// in a profile or a hang's backtrace. Linux keeps at most 15 characters; a longer name is cut.
#pragma once

#include <string>

namespace platform {

void NameCurrentThread(const char* name);
// The calling thread's name as the system keeps it.
std::string CurrentThreadName();

}  // namespace platform
