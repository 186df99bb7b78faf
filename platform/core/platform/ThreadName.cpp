#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void NameCurrentThread(const char* name) {
    char kept[16] = {};  // 15 characters and the terminating zero: the most that pthread_setname_np takes
    std::strncpy(kept, name, sizeof kept - 1);
    pthread_setname_np(pthread_self(), kept);
}

std::string CurrentThreadName() {
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

}  // namespace platform
