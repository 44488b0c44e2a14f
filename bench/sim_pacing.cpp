// sim_pacing: how closely veltro9-sim --wire-time keeps the line's own time. A libmodbus master
// sets the driver's RS-485 rate to 115200 and then reads the live-status block 200 times; the
// time taken is compared with what the bytes take on such a line.
//
// Usage: sim_pacing [--sim PATH] [--check]

#include <modbus.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; StartSim copies these entries into the child's
// environment.
extern char** environ;

namespace {

constexpr int kReads = 200;
constexpr int kStatusStart = 8, kStatusCount = 16;
constexpr int kBaudRegister = 82, kBaud115200 = 4;
constexpr double kBaud = 115200;
constexpr double kBitsPerByte = 10;   // start, 8 data, stop
constexpr double kRequestBytes = 8;   // 0x03 request
// Address, function code, byte count and two CRC bytes make the 5, so 16 registers come to 37
// bytes.
constexpr double kReplyBytes = 5 + 2 * kStatusCount;
constexpr double kSilenceBytes = 3.5;  // the gap that ends a frame
constexpr double kGoalPercent = 5.0;
constexpr int kIdleSeconds = 10;

// A pid of -1 means nothing was started; an empty path means no port was announced, which callers
// treat as a failed start.
struct Sim {
    pid_t pid = -1;
    std::string path;
};

// Spawns the simulator with its stdout on a pipe and takes the first line it prints as the port's
// path. The child can be running even when the path is empty, so callers pass the result to Stop
// in both cases.
Sim StartSim(const std::string& binary, bool wireTime) {
    Sim sim;
    int out[2];
    if (::pipe(out) != 0) return sim;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {binary};
    if (wireTime) args.push_back("--wire-time");
    std::vector<char*> argv;
    // These pointers refer to the strings inside args, so args must not change again before the
    // spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its announcement goes to a folder of its own, not to the operator's port list.
    std::string dir = "VELTRO9_SIM_DIR=/tmp/veltro9-sim-pacing-" + std::to_string(::getpid());
    // Placed ahead of the inherited entries, so a lookup that takes the first match finds this
    // folder even if the variable was already set.
    std::vector<char*> env{dir.data()};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    if (posix_spawn(&sim.pid, binary.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) sim.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's copy of the write end is closed by now, so a child that exits early gives end
    // of file here instead of a wait for the timeout.
    pollfd readable{out[0], POLLIN, 0};
    char line[256] = {};
    size_t used = 0;
    // The 5 seconds apply to each byte, not to the whole line. One place in the buffer is kept for
    // the terminator, so a path holds at most 255 characters.
    while (used + 1 < sizeof line && ::poll(&readable, 1, 5000) > 0) {
        const ssize_t n = ::read(out[0], line + used, 1);
        if (n <= 0 || line[used] == '\n') break;
        ++used;
    }
    line[used] = '\0';
    sim.path = line;
    ::close(out[0]);
    return sim;
}

// The guard matters because kill treats 0 and -1 as groups of processes, not as one child. Waiting
// afterwards reaps the child, so no zombie remains between measurements.
void Stop(const Sim& sim) {
    if (sim.pid <= 0) return;
    ::kill(sim.pid, SIGTERM);
    int status = 0;
    ::waitpid(sim.pid, &status, 0);
}

// A field of /proc/<pid>/status as a number, -1 when unreadable.
long long StatusField(pid_t pid, const char* field) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return -1;
    char line[256];
    long long value = -1;
    // The name must start the line and be followed by a colon, so "voluntary_ctxt_switches" does
    // not match the "nonvoluntary_ctxt_switches" line.
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atoll(line + length + 1);
    std::fclose(status);
    return value;
}

// CPU ticks (utime + stime) of a process, -1 when unreadable.
long long CpuTicks(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return -1;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The command name stands in parentheses and may itself contain spaces or ')', so counting
    // fields starts after the last ')'.
    const char* after = std::strrchr(text, ')');
    if (n == 0 || !after) return -1;
    long long utime = 0, stime = 0;
    // Fields 3..13 are skipped; 14 and 15 are utime and stime.
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2) return -1;
    return utime + stime;
}

// A fresh simulator left alone: its wake-ups and CPU over `seconds`.
void MeasureIdle(const std::string& binary, int seconds) {
    const Sim sim = StartSim(binary, false);
    if (sim.path.empty()) {
        Stop(sim);
        std::printf("idle: NOT MEASURED\n");
        return;
    }
    ::sleep(1);
    // The first readings come after a second of settling, which keeps start-up work out of the
    // differences.
    const long long switches = StatusField(sim.pid, "voluntary_ctxt_switches");
    const long long ticks = CpuTicks(sim.pid);
    ::sleep(static_cast<unsigned>(seconds));
    const double wakeups = double(StatusField(sim.pid, "voluntary_ctxt_switches") - switches) / seconds;
    // Ticks become seconds through the system's tick rate: 3 ticks at 100 a second over 10 s give
    // 0.3 %.
    const double cpuPercent = 100.0 * double(CpuTicks(sim.pid) - ticks) / double(sysconf(_SC_CLK_TCK)) / seconds;
    Stop(sim);
    std::printf("idle, no requests, %d s: %.2f wake-ups a second, %.3f %% of one core\n", seconds, wakeups, cpuPercent);
}

// Seconds for kReads back-to-back reads of the live status after R82 = 115200; -1 on a failure.
double TimeReads(const std::string& binary, bool wireTime) {
    const Sim sim = StartSim(binary, wireTime);
    if (sim.path.empty()) {
        Stop(sim);
        return -1;
    }
    modbus_t* master = modbus_new_rtu(sim.path.c_str(), 115200, 'N', 8, 1);
    bool ok = master != nullptr;
    if (ok) {
        modbus_set_slave(master, 1);
        modbus_set_response_timeout(master, 2, 0);
        // The baud rate is written before the clock starts, so that exchange is not part of the
        // measured time.
        ok = modbus_connect(master) == 0 && modbus_write_register(master, kBaudRegister, kBaud115200) == 1;
    }
    uint16_t registers[kStatusCount];
    const auto start = std::chrono::steady_clock::now();
    // The first failed or short read clears ok and ends the loop; the partial time is then
    // discarded for -1.
    for (int i = 0; ok && i < kReads; ++i)
        ok = modbus_read_registers(master, kStatusStart, kStatusCount, registers) == kStatusCount;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (master) {
        modbus_close(master);
        modbus_free(master);
    }
    Stop(sim);
    return ok ? seconds : -1;
}

}  // namespace

// Exits with 2 for bad arguments and 1 when nothing could be measured. A missed goal gives 1 only
// with --check.
int main(int argc, char* argv[]) {
    std::string binary = VELTRO9_SIM_BINARY;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--sim") == 0 && i + 1 < argc) binary = argv[++i];
        else {
            std::fprintf(stderr, "usage: sim_pacing [--sim PATH] [--check]\n");
            return 2;
        }
    }
    std::printf("\n== veltro9-sim --wire-time pacing ==\n");
    const double seconds = TimeReads(binary, true);
    const double floorSeconds = TimeReads(binary, false);
    // One silence is counted for each read: 200 * (8 + 3.5 + 37) * 10 / 115200 is about 0.842 s.
    const double lineSeconds = kReads * (kRequestBytes + kSilenceBytes + kReplyBytes) * kBitsPerByte / kBaud;
    // A run of 0.859 s would give about +2.0 %. After a failed run the figure means nothing, and
    // the return below comes before it is used.
    const double overPercent = 100.0 * (seconds - lineSeconds) / lineSeconds;
    std::printf("method: %s --wire-time on a pseudo-terminal; a libmodbus master writes R82 = 4 (115200 baud),\n"
                "then times %d reads of %d registers back to back. The line's own time of one read: %g request\n"
                "bytes, %g bytes of silence and %g reply bytes at %g bits a byte.\n",
                binary.c_str(), kReads, kStatusCount, kRequestBytes, kSilenceBytes, kReplyBytes, kBitsPerByte);
    if (seconds < 0 || floorSeconds < 0) {
        std::printf("NOT MEASURED: the master could not talk to %s\n", binary.c_str());
        return 1;
    }
    // Being too fast misses the goal just as being too slow does; the accepted band is roughly
    // 0.800 to 0.884 s.
    const bool met = std::fabs(overPercent) <= kGoalPercent;
    std::printf("%d reads took %.3f s; the line's time is %.3f s (%+.1f %%)  [goal within %g %%: %s]\n", kReads,
                seconds, lineSeconds, overPercent, kGoalPercent, met ? "met" : "NOT met");
    std::printf("    the same reads without --wire-time: %.3f s (the master, the simulator and the pty alone)\n",
                floorSeconds);
    // This idle figure is only printed and has no effect on the exit code.
    MeasureIdle(binary, kIdleSeconds);
    return check && !met ? 1 : 0;
}
