// program_cpu: starts the real program offscreen, leaves it idle and reports the CPU it used, read
// from /proc/<pid>/stat, to show that the whole program (every thread) does not spin.
//
// Usage: program_cpu [SECONDS]   (default 30)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cpu_usage.h"

// Spawns the program once, lets its start-up pass, and compares its CPU counters at the two ends
// of a sleep. Whether the child survived is asked only after the second reading, and if it ended,
// the figures are replaced by NOT MEASURED. The goal affects the printed text alone: a completed
// measurement exits with 0 even when it is not met, a failed one with 1 and a bad argument with 2.
extern char** environ;

namespace veltro9::bench {
namespace {

// Subtracted from nothing: the CPU used in this time is reported on its own line and lies before
// the idle interval.
constexpr std::chrono::seconds kStartupSettle{3};
constexpr std::chrono::seconds kDefaultIdle{30};
constexpr double kIdleCpuGoalPercent = 1.0;  // compared in the report only

// The program with an offscreen display and a configuration folder of its own.
pid_t StartProgram(const std::string& configHome, const std::string& stderrFile) {
    // These strings own the memory that env points into, so they must live until posix_spawn
    // returns. They go in front of the inherited variables because getenv takes the first match.
    std::vector<std::string> settings{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + configHome};
    std::vector<char*> env;
    for (std::string& setting : settings) env.push_back(setting.data());
    for (char** inherited = environ; *inherited; ++inherited) env.push_back(*inherited);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn asks for non-const pointers but does not write to the arguments.
    char* argv[] = {const_cast<char*>(VELTRO9_PROGRAM_BINARY), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VELTRO9_PROGRAM_BINARY, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// With WNOHANG, waitpid returns 0 while the child runs. If it has ended, the call collects it and
// returns its pid, so the pid must not be signalled or waited for afterwards.
bool StillRunning(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Call only for a child that has not been collected yet; it waits without a time limit until the
// program has ended.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    // Text that is not a number becomes 0 and is refused below, as are negative values.
    const long idleSeconds = argc > 1 ? std::atol(argv[1]) : long(kDefaultIdle.count());
    if (idleSeconds <= 0) {
        std::fprintf(stderr, "usage: program_cpu [SECONDS]\n");
        return 2;
    }
    QTemporaryDir work;
    const std::string stderrFile = work.path().toStdString() + "/veltro9.stderr";
    const pid_t pid = StartProgram(work.path().toStdString(), stderrFile);
    if (pid < 0) {
        std::printf("NOT MEASURED: cannot start %s\n", VELTRO9_PROGRAM_BINARY);
        return 1;
    }
    std::fprintf(stderr, "program_cpu: %s started as %d, idle for %ld s (load average %s)\n", VELTRO9_PROGRAM_BINARY,
                 int(pid), idleSeconds, LoadAverage().c_str());
    std::this_thread::sleep_for(kStartupSettle);
    // The counter runs from the start of the process, so this one reading is the whole start-up
    // cost.
    const double startupCpu = ProcessCpuSeconds(pid);
    CpuShare idle(pid);
    idle.Start();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    idle.Stop();
    const bool survived = StillRunning(pid);
    // Stopped before the report is printed, since the figures are already held in `idle`. A child
    // that ended by itself was collected by StillRunning and is left alone.
    if (survived) Stop(pid);

    std::printf("\n== 4. The real program, idle ==\n");
    std::printf("method: %s started with QT_QPA_PLATFORM=offscreen (window shown, port closed);\n"
                "utime+stime of the process (all threads) from /proc/<pid>/stat, %ld clock ticks a second,\n"
                "read %lld s after start and again %ld s later.\n",
                VELTRO9_PROGRAM_BINARY, sysconf(_SC_CLK_TCK), static_cast<long long>(kStartupSettle.count()),
                idleSeconds);
    if (!survived) {
        std::printf("NOT MEASURED: the program ended during the measurement; its stderr is in %s\n", stderrFile.c_str());
        // The temporary folder would be deleted on return, and with it the error output that the
        // message points to.
        work.setAutoRemove(false);
        return 1;
    }
    std::printf("startup (first %lld s): %.2f s CPU\n", static_cast<long long>(kStartupSettle.count()), startupCpu);
    std::printf("idle: %s  [goal < %g %%: %s]\n", idle.Describe().c_str(), kIdleCpuGoalPercent,
                idle.Valid() && idle.PercentOfOneCore() < kIdleCpuGoalPercent ? "met" : "NOT met");
    std::printf("    by thread: %s\n", idle.DescribeThreads().c_str());
    std::printf("    load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
