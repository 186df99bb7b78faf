// Stops this whole process (SIGSTOP) for a while and lets it go on (SIGCONT), as a debugger or a job
// control's Ctrl+Z and fg would: every thread of the process stands still meanwhile, while the steady clock
// and the sound server go on. A helper process does it, since a stopped process cannot resume itself.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testing_support {

// Returns once the process has been stopped for `duration` and has gone on again; false when the helper
// could not be started or did not end as it should.
inline bool StallThisProcessFor(std::chrono::milliseconds duration) {
    const pid_t self = ::getpid();
    const pid_t helper = ::fork();
    if (helper < 0) return false;
    if (helper == 0) {  // only async-signal-safe calls in the child of a threaded process
        ::kill(self, SIGSTOP);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
        timespec rest{static_cast<time_t>(seconds.count()),
                      static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
        while (::nanosleep(&rest, &rest) != 0) {
        }
        ::kill(self, SIGCONT);
        ::_exit(0);
    }
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(helper, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == helper && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
