/*
 * Reads CPU time from getrusage and from the stat files under /proc, and turns two readings into a
 * share of one core. CpuShare takes a total and a per-thread snapshot at Start and again at Stop;
 * the describing functions work on the differences, so both calls have to come first. A total that
 * cannot be read is -1, which Valid() catches, while a thread that cannot be read is left out of
 * its list.
 */
#include "cpu_usage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltro9::bench {
namespace {

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

struct StatTimes {
    std::string name;
    double seconds = -1;
};

// Fields 2, 14 and 15 of a stat file; the name (field 2) may hold blanks and parentheses, so
// the count goes on after the last closing parenthesis.
StatTimes ReadStat(const std::string& path) {
    StatTimes times;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return times;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return times;
    times.name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    // The text after the name begins at field 3, so skipping eleven words (3 to 13) leaves utime
    // next.
    for (int field = 3; field < 14; ++field) fields >> skipped;
    unsigned long long utime = 0, stime = 0;
    // Both are in clock ticks: at 100 a second, 250 + 50 gives 3.0 s. A failed extraction leaves
    // -1.
    if (fields >> utime >> stime) times.seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return times;
}

std::string ProcFolder(pid_t pid) { return pid == 0 ? "/proc/self" : "/proc/" + std::to_string(pid); }

double SecondsAt(const std::vector<ThreadCpu>& threads, pid_t tid) {
    for (const ThreadCpu& thread : threads)
        if (thread.tid == tid) return thread.seconds;
    return 0;  // started during the interval
}

}  // namespace

double OwnCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ProcessCpuSeconds(pid_t pid) { return ReadStat(ProcFolder(pid) + "/stat").seconds; }

std::vector<ThreadCpu> ThreadCpuSeconds(pid_t pid) {
    std::vector<ThreadCpu> threads;
    const std::string tasks = ProcFolder(pid) + "/task";
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string tid = entry.path().filename().string();
        const StatTimes times = ReadStat(tasks + "/" + tid + "/stat");
        // A thread that ended after the folder was listed has no stat file left and is dropped
        // here.
        if (times.seconds >= 0) threads.push_back({pid_t(std::stol(tid)), times.name, times.seconds});
    }
    return threads;
}

double CpuShare::Read() const { return pid_ == 0 ? OwnCpuSeconds() : ProcessCpuSeconds(pid_); }

// Start lists the threads before its clock reading and Stop after its own, which keeps the walk
// through /proc out of the measured interval.
void CpuShare::Start() {
    threadsStart_ = ThreadCpuSeconds(pid_);
    wallStart_ = Clock::now();
    cpuStart_ = Read();
}

void CpuShare::Stop() {
    cpuStop_ = Read();
    wallStop_ = Clock::now();
    threadsStop_ = ThreadCpuSeconds(pid_);
}

std::string CpuShare::DescribeThreads() const {
    const pid_t mainTid = pid_ == 0 ? ::getpid() : pid_;
    std::vector<ThreadCpu> used;
    // Goes by the threads alive at Stop: one that ended earlier is not listed, though its time
    // still counts in the process total.
    for (const ThreadCpu& thread : threadsStop_) {
        const std::string name = thread.tid == mainTid ? "main" : thread.name + "[" + std::to_string(thread.tid) + "]";
        used.push_back({thread.tid, name, thread.seconds - SecondsAt(threadsStart_, thread.tid)});
    }
    std::stable_sort(used.begin(), used.end(), [](const ThreadCpu& a, const ThreadCpu& b) { return a.seconds > b.seconds; });
    std::string text;
    char seconds[32];
    for (const ThreadCpu& thread : used) {
        std::snprintf(seconds, sizeof seconds, " %.2f s", thread.seconds);
        text += (text.empty() ? "" : ", ") + thread.name + seconds;
    }
    return text.empty() ? "unreadable" : text;
}

double CpuShare::PercentOfOneCore() const {
    const double wall = WallSeconds();
    // Threads running in parallel can push this above 100: 30 s of CPU in 20 s is 150 %.
    return wall > 0 ? 100.0 * CpuSeconds() / wall : 0;
}

std::string CpuShare::Describe() const {
    if (!Valid()) return "unreadable";
    char text[128];
    std::snprintf(text, sizeof text, "%.3f %% of one core (%.3f s CPU in %.1f s)", PercentOfOneCore(),
                  CpuSeconds(), WallSeconds());
    return text;
}

double OwnStatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon keeps a field from matching a longer name that begins the same way.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    return (in >> first) ? first : "?";
}

}  // namespace veltro9::bench
