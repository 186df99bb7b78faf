// A recorder apart from the program: parec on a sink's monitor, 16-bit at a rate and channels of the test's
// choosing, its samples gathered on a thread of the recorder's own until Stop. What the program played is
// heard as the sound server mixed it, by a client that shares no code with the program.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class MonitorRecorder {
  public:
    MonitorRecorder(const std::string& monitor, uint32_t rateHz, unsigned channels) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string rate = "--rate=" + std::to_string(rateHz);
        const std::string channelCount = "--channels=" + std::to_string(channels);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", "-d", monitor.c_str(), "--format=s16le", rate.c_str(),
                   channelCount.c_str(), "--raw", "--latency-msec=20", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        input = fds[0];
        reader = std::thread([this] { Read(); });
    }
    ~MonitorRecorder() { Stop(); }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (reader.joinable()) reader.join();
        if (input >= 0) close(input);
        input = -1;
    }
    size_t SamplesSoFar() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    std::vector<int16_t> Samples() {
        std::lock_guard lock(mutex);
        return samples;
    }

  private:
    void Read() {
        uint8_t bytes[8192];
        std::vector<uint8_t> odd;
        for (;;) {
            const ssize_t got = read(input, bytes, sizeof bytes);
            if (got <= 0) return;
            odd.insert(odd.end(), bytes, bytes + got);
            std::lock_guard lock(mutex);
            size_t i = 0;
            for (; i + 1 < odd.size(); i += 2)
                samples.push_back(static_cast<int16_t>(odd[i] | (odd[i + 1] << 8)));  // little-endian
            odd.erase(odd.begin(), odd.begin() + static_cast<ptrdiff_t>(i));
        }
    }

    pid_t pid = -1;
    int input = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<int16_t> samples;
};

}  // namespace testing_support
