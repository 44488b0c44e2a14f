// program_bench: the real program as an operator runs it, on an X display (Xvfb, Qt's xcb
// platform), driven with xdotool the way a hand would: start-up time and memory, and the CPU and
// wake-ups of every thread while the window idles with the port closed and while its automatic
// update runs on veltro9-sim, while "实时曲线" reads once and 20 times a second (the latter also with
// "通讯记录" open) against veltro9-sim --wire-time at 115200 baud, and the rate of "调试助手"'s step samples on the same line. Prints a plain report; with --check it exits 1 when a figure misses
// its goal.
//
// Usage: program_bench [--seconds N] [--starts N] [--program PATH] [--sim PATH] [--against PATH] [--check]
//   --program/--sim measure other builds (for example main before a change) the same way;
//   --against starts another build of the program in the same round of start-ups, so that a
//   change is measured beside what it changed under the same load.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <modbus.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_usage.h"
#include "stats.h"

// Runs up to three measurements one after another on a private X display, each spawning its own
// processes and stopping them before it returns. A window is measured in a fixed order: connect a
// MapWatch, spawn the program, wait for the map event, let it settle, then read. Running figures
// come from counters read before and after a sleep, with the difference divided by the elapsed
// time. Goal() turns a comparison into report text and also records a miss in one shared flag,
// which main turns into the exit code when --check is given.
extern char** environ;

namespace veltro9::bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The goals the figures are compared with.
constexpr double kIdleCpuGoalPercent = 0.05;
constexpr double kIdleWakeupsGoalPerSecond = 2.0;
constexpr double kAutoCpuGoalPercent = 0.15;
constexpr double kAutoWakeupsGoalPerSecond = 5.0;  // all threads, one read a second
constexpr double kStartupGoalMs = 300.0;
// Medians over a bare Qt 6 window's that shows one line of Chinese, same run.
constexpr double kStartupOverBareGoal = 1.3;
constexpr double kRssOverBareGoal = 1.25;
constexpr double kRssGoalMb = 45.0;
constexpr double kSerialWakeupsPerReplyGoal = 3.0;
constexpr double kTuningRateGoal = 200.0;  // speed samples a second at 115200 baud
constexpr int kTuningSteps = 3;
// Register number and value that SetSimulatorTo115200 writes before the program opens the port.
constexpr int kSimBaudRegister = 82, kSimBaud115200 = 4;

constexpr seconds kSettle{3};
constexpr seconds kCurvesSpan{600};  // the longest span, which the operator module picks
constexpr milliseconds kMapPatience{20000};
constexpr seconds kTuningPatience{120};
constexpr char kWindowTitle[] = "VELTRO-9无刷电机驱动器配置软件V2.33";
// Control centres in the window's client area below the menu bar (the layout is pixel-placed).
constexpr int kPortBoxX = 1 + 64 + 60, kPortBoxY = 5 + 24 + 11;
// Sums to (427, 71); ClickAt adds the menu bar's height to y, so a 22 pixel bar makes the click
// land at y 93.
constexpr int kOpenButtonX = 1 + 381 + 45, kOpenButtonY = 5 + 54 + 12;
constexpr int kAutoUpdateX = 507 + 19 + 8, kAutoUpdateY = 141 + 339 + 8;
// Height of the window without its menu bar; MeasureRunning subtracts it from the real height to
// find the bar's height.
constexpr int kClientHeight = 543;

struct Options {
    long seconds = 60;
    int starts = 10;
    std::string program = VELTRO9_PROGRAM_BINARY;
    std::string bareWindow = VELTRO9_BARE_WINDOW;
    std::string against;  // another build of the program, started beside it (start-up only)
    std::string sim = VELTRO9_SIM_BINARY;
    std::string curvesOperator = VELTRO9_CURVES_OPERATOR;
    std::string tuningOperator = VELTRO9_TUNING_OPERATOR;
    bool check = false;
    std::string only;          // "startup", "running", "curves" or "tuning": that part alone
    bool fillSpan = false;     // the curves measured only once their 10-minute span is full
};

// Set by Goal and by the branches that could not measure, and never reset, so one miss in any part
// decides the result of the whole run.
bool missedAGoal = false;

// Has a side effect besides the text: calling it with met == false marks the run as failed. Call
// it only for figures that are really being judged.
std::string Goal(bool met, const std::string& what) {
    if (!met) missedAGoal = true;
    return "[goal " + what + ": " + (met ? "met" : "NOT met") + "]";
}

// Fixed(2.5, 1) gives "2.5". The buffer holds 63 characters and snprintf cuts off anything longer.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A child process with the given extra environment; stdout and stderr to files ("" keeps them).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& stdoutFile = "", const std::string& stderrFile = "") {
    // A modifiable copy, because posix_spawnp wants char* pointers. It must stay alive and
    // unchanged until the spawn call, since env only points into its strings.
    std::vector<std::string> settings = extraEnv;
    std::vector<char*> env;
    for (std::string& setting : settings) env.push_back(setting.data());
    // The inherited variables follow our own: getenv returns the first match, so a DISPLAY in
    // extraEnv wins over the one this process was started with.
    for (char** inherited = environ; *inherited; ++inherited) env.push_back(*inherited);
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg;
    for (std::string& a : args) arg.push_back(a.data());
    arg.push_back(nullptr);
    // These actions are carried out in the child before the exec, so the parent's own output
    // streams stay as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The call returns an error number instead of setting errno. A name without a slash is looked
    // up in PATH.
    const int rc = posix_spawnp(&pid, arg[0], &actions, nullptr, arg.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Blocks until the child has ended, so it leaves no zombie and the next measurement does not share
// the machine with it.
void StopChild(pid_t pid) {
    // A failed Spawn gives -1, and kill(-1) would signal every process this user may signal; 0
    // would hit our own process group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Runs a shell command and returns its standard output without trailing newlines and spaces, so
// that a path or window id can be put straight into the next command. A command that cannot be
// started gives an empty string, just like one that prints nothing.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A file that cannot be opened gives an empty string; callers then find no matching line and use
// their fallback value.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Voluntary context switches per thread, for the report: "main 12, veltro9-worker 0, ...".
std::vector<std::pair<std::string, long long>> SwitchesByThread(pid_t pid) {
    std::vector<std::pair<std::string, long long>> threads;
    // With an error code, a process that is already gone yields an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream status(ReadFile(task.path().string() + "/status"));
        std::string line, name;
        long long switches = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
            // The prefix is 24 characters long. Matching at position 0 keeps out the
            // nonvoluntary_ctxt_switches line, which contains the same words.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::atoll(line.c_str() + 24);
        }
        // On Linux the main thread's id equals the process id; its own name would be that of the
        // executable.
        if (task.path().filename() == std::to_string(pid)) name = "main";
        // The thread id makes the key unique, so threads that share a name are still matched one
        // to one between two readings.
        threads.emplace_back(name + "[" + task.path().filename().string() + "]", switches);
    }
    return threads;
}

// The kernel gives VmRSS in kB: 46080 kB becomes 45.0. Returns -1 when the status has no such
// line, for example because the process has ended.
double RssMb(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// An X server of our own; the display number comes back on a pipe.
class Display {
public:
    // Success is visible only through Name(): it stays empty when the pipe, the start or the
    // connection attempts fail, and main then tries again.
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child keeps only the write end, whose number it gets after -displayfd.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> arg;
        for (std::string& a : args) arg.push_back(a.data());
        arg.push_back(nullptr);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, arg.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        // Zeroed and read one byte short, so the text is terminated whatever arrives: "99\n"
        // becomes the name ":99".
        char number[16] = {};
        // A loaded machine can take long to start it (xkbcomp, fonts).
        if (::poll(&ready, 1, 60000) > 0 && ::read(fds[0], number, sizeof number - 1) > 0)
            name_ = ":" + std::to_string(std::atoi(number));
        ::close(fds[0]);
        // The number can come before the server takes connections.
        for (int attempt = 0; !name_.empty() && attempt < 300; ++attempt) {
            xcb_connection_t* probe = xcb_connect(name_.c_str(), nullptr);
            // xcb_connect returns a connection object even on failure, so the error has to be
            // asked for and the object released in both cases.
            const bool up = xcb_connection_has_error(probe) == 0;
            xcb_disconnect(probe);
            if (up) return;
            std::this_thread::sleep_for(milliseconds(50));
        }
        // A server that gave its number but never took a connection counts as not started.
        name_.clear();
    }
    // Ends the server, so the object must outlive the programs drawing on it; main declares it
    // before it runs the measurements.
    ~Display() { StopChild(pid_); }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Waits for the next window mapped on the display; the stamp is taken when the server's
// notification is read, so it can only be late, never early.
class MapWatch {
public:
    // Create it before spawning the program: the server reports only maps that happen after the
    // event mask is set, and an earlier one would be missed.
    explicit MapWatch(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Set on the root window, this mask reports its direct children, which is what top-level
        // windows are on a display without a window manager.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        // The request waits in xcb's buffer until it is flushed; without this the program could
        // map its window before the server knew of our interest.
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    bool Ok() const { return ok_; }

    // Accepts the first map of any top-level window on the display, so no other program may open
    // one while it waits. Returns false after kMapPatience and leaves `mapped` untouched.
    bool WaitForMap(Clock::time_point& mapped) {
        const auto deadline = Clock::now() + kMapPatience;
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (Clock::now() < deadline) {
            // Empties xcb's own queue before sleeping: events already read from the socket would
            // not make poll return.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit only marks events sent by another client with SendEvent, so it is
                // masked out before comparing.
                const bool isMap = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                // xcb hands over a malloc'ed event that the caller must free, including those of
                // other types.
                std::free(event);
                if (isMap) {
                    mapped = Clock::now();
                    return true;
                }
            }
            ::poll(&readable, 1, 100);
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    bool ok_ = false;
};

// One folder serves all parts, so the simulator and the program meet in the same runtime folder
// and the user's own configuration is not touched.
struct Environment {
    std::string display;
    QTemporaryDir home;  // the program's and the simulator's configuration and runtime folders
    std::vector<std::string> Settings() const {
        return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home.path().toStdString(),
                "XDG_RUNTIME_DIR=" + home.path().toStdString()};
    }
};

// The start-ups of one binary: exec to the MapNotify of its window, and its memory 1 s later.
struct Starts {
    // Filled in pairs: a start that mapped no window adds to neither.
    std::vector<double> ms, rssMb;
};

// Starts `binary` once and adds what it took to `starts`; false when no window was mapped.
bool StartOnce(const std::vector<std::string>& command, const Environment& env, const std::string& errFile,
               Starts& starts) {
    const std::string& binary = command.front();
    MapWatch watch(env.display);
    if (!watch.Ok()) {
        std::fprintf(stderr, "program_bench: cannot watch display %s\n", env.display.c_str());
        return false;
    }
    const Clock::time_point execAt = Clock::now();
    const pid_t pid = Spawn(command, env.Settings(), "", errFile);
    Clock::time_point mapped;
    if (pid < 0 || !watch.WaitForMap(mapped)) {
        std::fprintf(stderr, "program_bench: %s: pid %d, no window mapped\n", binary.c_str(), int(pid));
        StopChild(pid);
        return false;
    }
    starts.ms.push_back(std::chrono::duration<double, std::milli>(mapped - execAt).count());
    std::this_thread::sleep_for(seconds(1));
    starts.rssMb.push_back(RssMb(pid));
    StopChild(pid);
    return true;
}

// The bare window beside the program: without text, and with one line of Chinese in the
// program's fonts (the goal's yardstick: a window with text must load fontconfig and a CJK font).
void ReportAgainstBare(const char* what, const Summary& program, const Starts& bare, const Starts& programStarts,
                       bool goal) {
    if (bare.ms.empty()) {
        std::printf("%s: NOT MEASURED (never mapped)\n", what);
        if (goal) missedAGoal = true;
        return;
    }
    const Summary b = Summarise(bare.ms);
    const Summary bareRss = Summarise(bare.rssMb);
    const double ratio = program.median / b.median;
    const double rssRatio = Summarise(programStarts.rssMb).median / bareRss.median;
    std::printf("%s, exec to mapped: %s; resident memory %s\n", what, FormatSummary(b, "ms").c_str(),
                FormatSummary(bareRss, "MB").c_str());
    if (goal) {
        std::printf("    the program's median is %.2f x its  %s\n", ratio,
                    Goal(ratio <= kStartupOverBareGoal, "<= " + Fixed(kStartupOverBareGoal, 2) + " x").c_str());
        std::printf("    the program's memory is %.2f x its  %s\n", rssRatio,
                    Goal(rssRatio <= kRssOverBareGoal, "<= " + Fixed(kRssOverBareGoal, 2) + " x").c_str());
    } else {
        std::printf("    the program's median is %.2f x its, memory %.2f x (for comparison; no goal)\n", ratio,
                    rssRatio);
    }
}

// The program's starts alternate with those of the two bare Qt 6 windows, so that all meet the same load.
void MeasureStartup(const Options& options, const Environment& env) {
    const std::string errFile = env.home.path().toStdString() + "/start.err";
    const std::string bareErr = env.home.path().toStdString() + "/bare.err";
    Starts program, bare, bareWithText, other;
    for (int i = 0; i < options.starts; ++i) {
        StartOnce({options.program}, env, errFile, program);
        if (!options.against.empty()) StartOnce({options.against}, env, errFile, other);
        StartOnce({options.bareWindow}, env, bareErr, bare);
        StartOnce({options.bareWindow, "--text"}, env, bareErr, bareWithText);
    }
    std::printf("\n== Start-up ==\n");
    std::printf("method: %d starts of %s, each followed by a start of %s (a bare Qt 6 window of the\n"
                "same size) and of the same with one line of Chinese in the program's fonts (--text); exec (stamp\n"
                "just before posix_spawn) to the MapNotify of its window, read from the X server by this process;\n"
                "resident memory (VmRSS) 1 s after the window was mapped.\n",
                options.starts, options.program.c_str(), options.bareWindow.c_str());
    if (!options.against.empty())
        std::printf("Each start of the program is followed by one of %s (--against).\n", options.against.c_str());
    if (program.ms.empty()) {
        std::printf("NOT MEASURED: the window was never mapped; the program said: %s\n", ReadFile(errFile).c_str());
        missedAGoal = true;
        return;
    }
    const Summary s = Summarise(program.ms);
    std::printf("exec to window mapped: %s  %s\n", FormatSummary(s, "ms").c_str(),
                Goal(s.median <= kStartupGoalMs, "median <= " + Fixed(kStartupGoalMs, 0) + " ms").c_str());
    ReportAgainstBare("bare Qt 6 window with one line of Chinese", s, bareWithText, program, true);
    ReportAgainstBare("bare Qt 6 window without text", s, bare, program, false);
    const Summary r = Summarise(program.rssMb);
    std::printf("resident memory after start: %s  %s\n", FormatSummary(r, "MB").c_str(),
                Goal(r.median <= kRssGoalMb, "<= " + Fixed(kRssGoalMb, 0) + " MB").c_str());
    if (options.against.empty()) return;
    if (other.ms.empty()) {
        std::printf("%s (--against): never mapped\n", options.against.c_str());
        return;
    }
    // Started in the same rounds, against the same bare windows: its figures beside ours.
    const Summary o = Summarise(other.ms);
    std::printf("%s (--against), exec to mapped: %s\n", options.against.c_str(), FormatSummary(o, "ms").c_str());
    if (bareWithText.ms.empty()) return;
    std::printf("    its median is %.2f x the bare window with one line of Chinese, its memory %.2f x; the program's median\n"
                "    is %.2f x its\n",
                o.median / Summarise(bareWithText.ms).median,
                Summarise(other.rssMb).median / Summarise(bareWithText.rssMb).median, s.median / o.median);
}

// CPU and voluntary context switches of every thread of the program over `duration`.
struct Interval {
    CpuShare cpu;
    std::vector<std::pair<std::string, long long>> byThreadStart, byThreadStop;
    double wall = 0;

    // Bound to one process for its whole life; Measure must be given the same pid, and has to
    // finish before the rates are read.
    explicit Interval(pid_t pid) : cpu(pid) {}
    void Measure(pid_t pid, seconds duration) {
        // The per-thread counts are read outside the CPU interval, so reading /proc for all the
        // threads falls beside the measured sleep and not into it.
        byThreadStart = SwitchesByThread(pid);
        cpu.Start();
        std::this_thread::sleep_for(duration);
        cpu.Stop();
        byThreadStop = SwitchesByThread(pid);
    }
    // Threads that ended during the interval took their counts with them: only the threads alive
    // at the end are summed, each from its count at the start (0 when it started later).
    double WakeupsPerSecond() const {
        long long sum = 0;
        // A thread that counted 100 at the start and 160 at the end adds 60; over 60 s that is one
        // wake-up a second.
        for (const auto& [name, stop] : byThreadStop) sum += stop - StartCount(name);
        return double(sum) / cpu.WallSeconds();
    }
    // Looks up the name with its thread id, as SwitchesByThread builds it.
    long long StartCount(const std::string& name) const {
        for (const auto& [before, count] : byThreadStart)
            if (before == name) return count;
        return 0;
    }
    // Wake-ups a second of the threads whose name starts with `prefix`.
    double ThreadWakeupsPerSecond(const std::string& prefix) const {
        long long sum = 0;
        // A prefix is needed because the names end in "[tid]". Linux keeps 15 characters of a
        // thread name, so a longer prefix would match nothing.
        for (const auto& [name, stop] : byThreadStop)
            if (name.rfind(prefix, 0) == 0) sum += stop - StartCount(name);
        return double(sum) / cpu.WallSeconds();
    }
    std::string ByThread() const {
        std::string text;
        for (const auto& [name, stop] : byThreadStop)
            text += (text.empty() ? "" : ", ") + name + " " + Fixed(double(stop - StartCount(name)) / cpu.WallSeconds(), 2);
        return text;
    }
};

// The arguments go through a shell, which lets callers append a pipe but makes them quote anything
// with spaces. Errors are discarded, so a failure shows only as empty output.
std::string Xdotool(const std::string& display, const std::string& arguments) {
    return Run("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
}

// Clicks at a point of the window's client area, below its menu bar.
void ClickAt(const std::string& display, const std::string& window, int menuBar, int x, int y) {
    // mousemove --window counts from the window's top left corner, which includes the menu bar,
    // hence the shift of y.
    Xdotool(display, "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y + menuBar) +
                         " click 1");
    // xdotool returns once the event is sent; the pause gives the program time to react before the
    // next step relies on it.
    std::this_thread::sleep_for(milliseconds(300));
}

// Reads the whole file each time, so call it outside the measured interval.
size_t CountLines(const std::string& path, const std::string& prefix) {
    std::istringstream text(ReadFile(path));
    std::string line;
    size_t count = 0;
    while (std::getline(text, line))
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

// The program's interval beside the simulator's CPU and the requests its --verbose log shows.
struct WithSimulator {
    Interval program;
    CpuShare sim;
    pid_t programPid;
    size_t requests = 0;

    WithSimulator(pid_t programPid, pid_t simPid) : program(programPid), sim(simPid), programPid(programPid) {}
    void Measure(seconds duration, const std::string& simLog) {
        // The log also holds earlier requests, from opening the port and settling; only the growth
        // during the interval is counted.
        const size_t before = CountLines(simLog, "request:");
        // Started before and stopped after the program's interval, so the simulator's share covers
        // all of it, with a slightly longer wall time of its own.
        sim.Start();
        program.Measure(programPid, duration);
        sim.Stop();
        requests = CountLines(simLog, "request:") - before;
    }
};

// Both figures come from the same process: first untouched with its port closed, then after the
// simulator is started and the clicks have opened the port and switched on the automatic update.
void MeasureRunning(const Options& options, const Environment& env) {
    const std::string work = env.home.path().toStdString();
    MapWatch watch(env.display);
    const pid_t program = Spawn({options.program}, env.Settings(), "", work + "/program.err");
    Clock::time_point mapped;
    std::printf("\n== The program idle, and with the automatic update ==\n");
    std::printf("method: %s on Xvfb (QT_QPA_PLATFORM=xcb), %ld s each; CPU = utime+stime of all its threads from\n"
                "/proc/<pid>/stat; wake-ups = voluntary context switches summed over /proc/<pid>/task/*/status (the\n"
                "threads alive at the end).\n"
                "The operator's steps are xdotool clicks and typing into the real window.\n",
                options.program.c_str(), options.seconds);
    if (program < 0 || !watch.Ok() || !watch.WaitForMap(mapped)) {
        std::printf("NOT MEASURED: the window was never mapped\n");
        missedAGoal = true;
        StopChild(program);
        return;
    }
    // Start-up work still running after the map would otherwise be counted as idle CPU.
    std::this_thread::sleep_for(kSettle);

    Interval idle(program);
    idle.Measure(program, seconds(options.seconds));
    std::printf("port closed, idle: %s, %s wake-ups a second  %s %s\n", idle.cpu.Describe().c_str(),
                Fixed(idle.WakeupsPerSecond(), 2).c_str(),
                Goal(idle.cpu.Valid() && idle.cpu.PercentOfOneCore() <= kIdleCpuGoalPercent,
                     "<= " + Fixed(kIdleCpuGoalPercent, 2) + " %")
                    .c_str(),
                Goal(idle.WakeupsPerSecond() <= kIdleWakeupsGoalPerSecond,
                     "<= " + Fixed(kIdleWakeupsGoalPerSecond, 0) + " wake-ups/s")
                    .c_str());
    std::printf("    wake-ups a second by thread: %s\n", idle.ByThread().c_str());
    std::printf("    CPU by thread: %s\n", idle.cpu.DescribeThreads().c_str());

    // The simulated driver, announced in the runtime folder the program looks in.
    const pid_t sim = Spawn({options.sim, "--verbose"}, env.Settings(), work + "/sim.out", work + "/sim.err");
    std::string path;
    // Waits about 5 s for the simulator to print the path of its port, which is the first line of
    // its output.
    for (int i = 0; i < 100 && path.empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        path = Run("head -n 1 " + work + "/sim.out");
    }
    const std::string window = Xdotool(env.display, "search --name '" + std::string(kWindowTitle) + "' | head -n 1");
    const int height = std::atoi(Xdotool(env.display, "getwindowgeometry --shell " + window + " | sed -n 's/^HEIGHT=//p'").c_str());
    // The client area is fixed, so the rest of the height is the menu bar: 565 gives 22. A height
    // that could not be read is 0 and gives no shift.
    const int menuBar = height > kClientHeight ? height - kClientHeight : 0;
    if (sim < 0 || path.empty() || window.empty()) {
        std::printf("NOT MEASURED (automatic update): simulator or window not found\n");
        missedAGoal = true;
        StopChild(sim);
        StopChild(program);
        return;
    }
    ClickAt(env.display, window, menuBar, kPortBoxX, kPortBoxY);
    // Selects the text already in the port box, so that typing replaces it instead of adding to
    // it.
    Xdotool(env.display, "key ctrl+a");
    Xdotool(env.display, "type '" + path + "'");
    ClickAt(env.display, window, menuBar, kOpenButtonX, kOpenButtonY);
    ClickAt(env.display, window, menuBar, kAutoUpdateX, kAutoUpdateY);
    std::this_thread::sleep_for(kSettle);

    WithSimulator measured(program, sim);
    measured.Measure(seconds(options.seconds), work + "/sim.err");
    const Interval& running = measured.program;
    const CpuShare& simCpu = measured.sim;
    const size_t requests = measured.requests;
    // The CPU goal also needs at least one request: if a click had missed, the program would still
    // be idle and would meet the limit without doing the work.
    std::printf("port open on veltro9-sim, \"自动更新\" checked: %s, %s wake-ups a second  %s %s\n",
                running.cpu.Describe().c_str(), Fixed(running.WakeupsPerSecond(), 2).c_str(),
                Goal(running.cpu.Valid() && running.cpu.PercentOfOneCore() <= kAutoCpuGoalPercent && requests > 0,
                     "<= " + Fixed(kAutoCpuGoalPercent, 2) + " %")
                    .c_str(),
                Goal(running.WakeupsPerSecond() <= kAutoWakeupsGoalPerSecond,
                     "<= " + Fixed(kAutoWakeupsGoalPerSecond, 0) + " wake-ups/s")
                    .c_str());
    std::printf("    requests the simulator answered: %zu (one a second expected: %ld)\n", requests, options.seconds);
    std::printf("    wake-ups a second by thread: %s\n", running.ByThread().c_str());
    std::printf("    CPU by thread: %s\n", running.cpu.DescribeThreads().c_str());
    std::printf("    veltro9-sim itself: %s\n", simCpu.Describe().c_str());
    StopChild(program);
    StopChild(sim);
}

// The simulated driver's own line set to 115200 baud (R82), so that --wire-time paces at that speed.
bool SetSimulatorTo115200(const std::string& path) {
    modbus_t* master = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    if (master == nullptr) return false;
    modbus_set_slave(master, 1);
    // Two seconds and no microseconds, so a simulator that does not answer fails the part instead
    // of holding it up.
    modbus_set_response_timeout(master, 2, 0);
    // The write is tried only on an open connection, and libmodbus returns the number of registers
    // written, so 1 is success.
    const bool ok = modbus_connect(master) == 0 && modbus_write_register(master, kSimBaudRegister, kSimBaud115200) == 1;
    modbus_close(master);
    modbus_free(master);
    return ok;
}

// veltro9-sim --wire-time --verbose with its line at 115200 baud, its output in the work folder
// under `name`; -1 (after saying so) when it did not start or did not take the rate.
pid_t StartSimulatorAt115200(const Options& options, const Environment& env, const std::string& name,
                             std::string& path) {
    const std::string work = env.home.path().toStdString();
    const pid_t sim = Spawn({options.sim, "--verbose", "--wire-time"}, env.Settings(), work + "/" + name + "-sim.out",
                            work + "/" + name + "-sim.err");
    for (int i = 0; i < 100 && path.empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        path = Run("head -n 1 " + work + "/" + name + "-sim.out");
    }
    if (sim < 0 || path.empty() || !SetSimulatorTo115200(path)) {
        std::printf("NOT MEASURED: the simulator did not start or did not take 115200 baud\n");
        missedAGoal = true;
        StopChild(sim);
        return -1;
    }
    return sim;
}

// With --fill-span the window has drawn its whole 10-minute span before the measuring starts.
seconds CurvesSettle(const Options& options) {
    // Five seconds normally, 605 with --fill-span. The two extra seconds leave the operator module
    // time for its steps after the window is mapped.
    return kSettle + seconds(2) + (options.fillSpan ? kCurvesSpan : seconds(0));
}

// The cases the curve window is measured in, each against its goal.
struct CurvesCase {
    const char* name;  // for the files of its run
    const char* what;
    int rate;
    bool trafficLog;  // "通讯记录" open beside the curves
    double goalPercent;
};
constexpr CurvesCase kCurvesCases[] = {
    {"curves1", "1 read a second", 1, false, 0.1},
    {"curves20", "20 reads a second", 20, false, 0.8},
    {"curves20log", "20 reads a second, \"通讯记录\" open beside it", 20, true, 1.2},
};

// One case's program and simulator, started and measured beside the others.
struct CurvesRun {
    const CurvesCase& what;
    pid_t sim = -1, program = -1;
    std::unique_ptr<WithSimulator> measured;
};

bool StartCurvesRun(const Options& options, const Environment& env, CurvesRun& run) {
    const std::string work = env.home.path().toStdString();
    std::string path;
    run.sim = StartSimulatorAt115200(options, env, run.what.name, path);
    if (run.sim < 0) return false;
    MapWatch watch(env.display);
    std::vector<std::string> settings = env.Settings();
    settings.push_back("LD_PRELOAD=" + options.curvesOperator);
    settings.push_back("VELTRO9_BENCH_PORT=" + path);
    settings.push_back("VELTRO9_BENCH_RATE=" + std::to_string(run.what.rate));
    settings.push_back(std::string("VELTRO9_BENCH_TRAFFIC_LOG=") + (run.what.trafficLog ? "1" : "0"));
    run.program = Spawn({options.program}, settings, "", work + "/" + run.what.name + "-program.err");
    Clock::time_point mapped;
    if (run.program < 0 || !watch.Ok() || !watch.WaitForMap(mapped)) {
        std::printf("NOT MEASURED (%s): the window was never mapped\n", run.what.what);
        missedAGoal = true;
        return false;
    }
    run.measured = std::make_unique<WithSimulator>(run.program, run.sim);
    return true;
}

void ReportCurvesRun(const Environment& env, const CurvesRun& run) {
    const std::string work = env.home.path().toStdString();
    const Interval& running = run.measured->program;
    const double readsPerSecond = double(run.measured->requests) / running.cpu.WallSeconds();
    std::printf("\"实时曲线\" open, %s: %s, %s wake-ups a second  %s\n", run.what.what, running.cpu.Describe().c_str(),
                Fixed(running.WakeupsPerSecond(), 2).c_str(),
                Goal(running.cpu.Valid() && running.cpu.PercentOfOneCore() <= run.what.goalPercent && readsPerSecond > 0,
                     "<= " + Fixed(run.what.goalPercent, 1) + " % of a core")
                    .c_str());
    std::printf("    reads the simulator answered: %s a second (%d asked for)\n", Fixed(readsPerSecond, 2).c_str(),
                run.what.rate);
    std::printf("    the operator module said: %s\n",
                Run("grep curves_operator " + work + "/" + run.what.name + "-program.err | head -n 1").c_str());
    std::printf("    wake-ups a second by thread: %s\n", running.ByThread().c_str());
    const double serialPerReply =
        readsPerSecond > 0 ? running.ThreadWakeupsPerSecond("veltro9-serial") / readsPerSecond : 0;
    std::printf("    serial I/O thread: %s wake-ups a reply (the reply reaches the pty in 1 ms pieces)  %s\n",
                Fixed(serialPerReply, 2).c_str(),
                Goal(readsPerSecond > 0 && serialPerReply <= kSerialWakeupsPerReplyGoal,
                     "<= " + Fixed(kSerialWakeupsPerReplyGoal, 0) + " a reply")
                    .c_str());
    std::printf("    CPU by thread: %s\n", running.cpu.DescribeThreads().c_str());
    std::printf("    veltro9-sim itself: %s\n", run.measured->sim.Describe().c_str());
}

// The cases run at the same time, each program with a simulator of its own, so that a full
// 10-minute span is waited for once.
void MeasureCurves(const Options& options, const Environment& env) {
    std::printf("\n== The curve window at 1 and 20 reads a second ==\n");
    std::printf("method: per case a veltro9-sim --wire-time --verbose with its line at 115200 baud (R82 = 4, written\n"
                "first by a libmodbus master) and %s on Xvfb with an operator module loaded (LD_PRELOAD) that\n"
                "picks 115200 baud, opens the port, opens \"实时曲线\" (span 10 min), sets its rate field and, in one\n"
                "case, opens \"通讯记录\"; the cases run side by side; after %ld s of settling%s, CPU of all the\n"
                "program's threads over %ld s; the reads counted in the simulator's log.\n",
                options.program.c_str(), long(CurvesSettle(options).count()),
                options.fillSpan ? " (the span full)" : " (the span NOT full: --fill-span fills it)", options.seconds);
    std::vector<CurvesRun> runs;
    for (const CurvesCase& what : kCurvesCases) runs.push_back(CurvesRun{what, -1, -1, nullptr});
    for (CurvesRun& run : runs)
        if (!StartCurvesRun(options, env, run)) run.measured.reset();
    std::this_thread::sleep_for(CurvesSettle(options));
    std::vector<std::thread> measuring;
    for (CurvesRun& run : runs)
        if (run.measured)
            measuring.emplace_back([&run, &env, &options] {
                run.measured->Measure(seconds(options.seconds),
                                      env.home.path().toStdString() + "/" + run.what.name + "-sim.err");
            });
    for (std::thread& thread : measuring) thread.join();
    for (const CurvesRun& run : runs)
        if (run.measured) ReportCurvesRun(env, run);
    for (CurvesRun& run : runs) {
        StopChild(run.program);
        StopChild(run.sim);
    }
}

// The step of "调试助手" in the real program: the rate its samples come at, which is what the
// window's own reads make of the line's 1.7 ms a read.
void MeasureTuning(const Options& options, const Environment& env) {
    const std::string work = env.home.path().toStdString();
    std::printf("\n== The tuning assistant's step at 115200 baud ==\n");
    std::printf("method: veltro9-sim --wire-time with its line at 115200 baud; %s on Xvfb with an operator module\n"
                "loaded (LD_PRELOAD) that picks 115200 baud, opens the port and \"调试助手\" and runs %d steps of 2 s from\n"
                "rest to 1000 RPM (confirming the first); the count and rate are what the window says of each step.\n",
                options.program.c_str(), kTuningSteps);
    std::string path;
    const pid_t sim = StartSimulatorAt115200(options, env, "tuning", path);
    if (sim < 0) return;
    std::vector<std::string> settings = env.Settings();
    settings.push_back("LD_PRELOAD=" + options.tuningOperator);
    settings.push_back("VELTRO9_BENCH_PORT=" + path);
    settings.push_back("VELTRO9_BENCH_STEPS=" + std::to_string(kTuningSteps));
    const std::string err = work + "/tuning-program.err";
    const pid_t program = Spawn({options.program}, settings, "", err);
    // The operator closes the program after its last step.
    int status = 0;
    const auto deadline = Clock::now() + kTuningPatience;
    while (program > 0 && ::waitpid(program, &status, WNOHANG) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(100));
    if (Clock::now() >= deadline) StopChild(program);
    std::vector<double> rates;
    std::istringstream said(ReadFile(err));
    for (std::string line; std::getline(said, line);) {
        if (line.rfind("tuning_operator:", 0) != 0) continue;
        std::printf("    %s\n", line.c_str());
        if (const size_t at = line.find("rate "); at != std::string::npos) rates.push_back(std::atof(line.c_str() + at + 5));
    }
    if (rates.empty()) {
        std::printf("NOT MEASURED: no step ended (see the lines above)\n");
        missedAGoal = true;
    } else {
        std::sort(rates.begin(), rates.end());
        const double median = rates[rates.size() / 2];
        std::printf("median of %zu steps: %s samples a second  %s\n", rates.size(), Fixed(median, 0).c_str(),
                    Goal(median >= kTuningRateGoal, ">= " + Fixed(kTuningRateGoal, 0) + " a second").c_str());
    }
    StopChild(sim);
}

bool ParseOptions(int argc, char* argv[], Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--check") options.check = true;
        else if (arg == "--seconds" && hasValue) options.seconds = std::atol(argv[++i]);
        else if (arg == "--starts" && hasValue) options.starts = std::atoi(argv[++i]);
        else if (arg == "--program" && hasValue) options.program = argv[++i];
        else if (arg == "--sim" && hasValue) options.sim = argv[++i];
        else if (arg == "--bare-window" && hasValue) options.bareWindow = argv[++i];
        else if (arg == "--against" && hasValue) options.against = argv[++i];
        else if (arg == "--only" && hasValue) options.only = argv[++i];
        else if (arg == "--fill-span") options.fillSpan = true;
        else return false;
    }
    return options.seconds > 0 && options.starts > 0;
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: program_bench [--seconds N] [--starts N] [--program PATH] [--sim PATH] "
                             "[--bare-window PATH] [--against PATH] [--only startup|running|curves|tuning] [--fill-span] [--check]\n");
        return 2;
    }
    std::unique_ptr<Display> display;
    for (int attempt = 0; attempt < 3 && (!display || display->Name().empty()); ++attempt)
        display = std::make_unique<Display>();
    if (display->Name().empty()) {
        std::printf("NOT MEASURED: Xvfb did not start\n");
        return 1;
    }
    Environment env;
    env.display = display->Name();
    std::fprintf(stderr, "program_bench: %s on display %s (load average %s)\n", options.program.c_str(),
                 env.display.c_str(), LoadAverage().c_str());
    const auto wanted = [&](const char* part) { return options.only.empty() || options.only == part; };
    if (wanted("startup")) MeasureStartup(options, env);
    if (wanted("running")) MeasureRunning(options, env);
    if (wanted("curves")) MeasureCurves(options, env);
    if (wanted("tuning")) MeasureTuning(options, env);
    std::printf("    load average at the end: %s\n", LoadAverage().c_str());
    if (missedAGoal) std::printf("A figure above misses its goal.\n");
    return options.check && missedAGoal ? 1 : 0;
}
