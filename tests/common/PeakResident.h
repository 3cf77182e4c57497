#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace qentest {

// The peak resident set of this process in bytes, from /proc; writing 5 to
// /proc/self/clear_refs starts it again from the current one.
inline size_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// Runs work in a forked child whose peak resident memory starts again from
// its size at the fork; what work returns comes back through a pipe. False
// where the child could not run or did not exit cleanly.
inline bool runInMeasuredChild(const std::function<std::string()>& work, std::string* report) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::string out = work();
        const bool sent = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    report->clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) report->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qentest
