#pragma once
// CPU time of this process (getrusage) and of another one (/proc/<pid>/stat), as shares of one
// core over a wall-clock interval.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace veltro9::bench {

using Clock = std::chrono::steady_clock;

// User plus system CPU seconds of every thread of this process so far.
double OwnCpuSeconds();
// utime plus stime of process `pid` in seconds (clock-tick resolution), or -1 when unreadable.
double ProcessCpuSeconds(pid_t pid);

struct ThreadCpu {
    pid_t tid;
    std::string name;  // the kernel's name for the thread (15 characters at most)
    double seconds;
};
// Every thread of process `pid` (0: this process) with its CPU seconds so far.
std::vector<ThreadCpu> ThreadCpuSeconds(pid_t pid);

// CPU seconds over an interval, read at Start and Stop; a negative reading makes it invalid.
class CpuShare {
public:
    explicit CpuShare(pid_t pid = 0) : pid_(pid) {}  // 0: this process
    void Start();
    void Stop();
    bool Valid() const { return cpuStart_ >= 0 && cpuStop_ >= 0; }
    double CpuSeconds() const { return cpuStop_ - cpuStart_; }
    double WallSeconds() const { return std::chrono::duration<double>(wallStop_ - wallStart_).count(); }
    // CPU seconds per wall second, in % of one core.
    double PercentOfOneCore() const;
    // "0.123 % of one core (0.074 s CPU in 60.0 s)" or "unreadable".
    std::string Describe() const;
    // The CPU seconds of the interval per thread, busiest first: "main 0.060 s, name[tid] 0.010 s".
    std::string DescribeThreads() const;

private:
    double Read() const;

    pid_t pid_;
    std::vector<ThreadCpu> threadsStart_, threadsStop_;
    double cpuStart_ = -1, cpuStop_ = -1;
    Clock::time_point wallStart_{}, wallStop_{};
};

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); -1 when unreadable.
double OwnStatusMiB(const char* field);

// The first field of /proc/loadavg ("?" when unreadable): other load on the machine skews figures.
std::string LoadAverage();

}  // namespace veltro9::bench
