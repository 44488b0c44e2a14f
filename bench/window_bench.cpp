// window_bench: the real main window offscreen, measured while idle, while its automatic status
// read runs against veltro9-sim, and while this program plays the driver on a pseudo-terminal.
// Prints a plain report on stdout (progress on stderr); asserts nothing.
//
// Usage: window_bench [--quick] [--check]   (--quick: a tenth of every duration and 100 replies, for a
// try-out; --check: exit 1 when a figure misses its goal)

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "cpu_usage.h"
#include "latency_loop.h"
#include "modbus/frames.h"
#include "pty_driver.h"
#include "pty_pair.h"
#include "sim_process.h"
#include "stats.h"
#include "window_harness.h"

namespace veltro9::bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One set of lengths for a whole run; main picks kFull or kQuick once and hands the same set to
// each measurement and to the printed report. Each state is given the settle time first, so the
// cost of opening a port or building a window stays out of the figures.
struct Durations {
    milliseconds settle;   // after a change of state, before measuring
    milliseconds idleCpu;  // port closed
    milliseconds autoCpu;  // port open on the simulator, automatic update on
    milliseconds ticks;    // each tick recording
    size_t replies;        // for the reply latency
};

constexpr Durations kFull{seconds(2), seconds(30), seconds(60), seconds(20), 1000};
// The CPU and tick durations and the reply count are a tenth of kFull's, but settling shrinks only
// to a quarter, 2 s to 500 ms.
constexpr Durations kQuick{milliseconds(500), seconds(3), seconds(6), seconds(2), 100};
constexpr size_t kSpareReplies = 16;  // room for the read the window sends when the port opens
// The targets the figures are compared with; --check makes a miss the exit status.
constexpr double kIdleCpuGoalPercent = 0.05;
constexpr double kAutoCpuGoalPercent = 0.3;
constexpr double kLatencyP99GoalMs = 1.0;
// Latched by GoalNote and not reset, so one miss anywhere decides main's closing line and, with
// --check, its exit status.
bool missedAGoal = false;

double Seconds(milliseconds d) { return std::chrono::duration<double>(d).count(); }

// Goes to stderr, so stdout carries the report alone and can be redirected.
void Progress(const std::string& what) {
    std::fprintf(stderr, "window_bench: %s (load average %s)\n", what.c_str(), LoadAverage().c_str());
}

// Intervals in ms between the timeouts of the window's 10 ms tick over `duration`.
std::vector<double> RecordTickIntervals(Tmainform& form, milliseconds duration) {
    std::vector<Clock::time_point> at;
    // Room for about twice the expected stamps, so that growing the vector does not disturb the
    // intervals being recorded: 20 s gives 20000 / 5 + 16 = 4016 slots for some 2000 timeouts 10
    // ms apart.
    at.reserve(size_t(duration.count() / 5 + 16));
    const auto connection = QObject::connect(form.Timer1, &QTimer::timeout, [&at] { at.push_back(Clock::now()); });
    RunEventLoopFor(duration);
    // The slot writes to a local vector by reference, so it has to be disconnected before this
    // function returns while the form's timer lives on.
    QObject::disconnect(connection);
    std::vector<double> intervals;
    // Starts at the second stamp: n timeouts give n - 1 intervals, and none or a single timeout
    // gives an empty list.
    for (size_t i = 1; i < at.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
    return intervals;
}

std::string TickLine(const char* state, const std::vector<double>& intervals, milliseconds duration) {
    std::ostringstream line;
    // Turns intervals back into timeouts by adding one, so 1999 intervals print as 2000 timeouts.
    // An empty list prints as 0, even if a single timeout was recorded.
    line << state << ", " << Seconds(duration) << " s, " << (intervals.empty() ? 0 : intervals.size() + 1)
         << " timeouts of Timer1:\n    " << FormatSummary(Summarise(intervals), "ms");
    return line.str();
}

// The reply number the driver put in the first register, read back from Edit2's hex echo
// ("01 03 20 HH LL ..."); 0xFFFF when the text is not such a reply.
uint16_t ReplyNumber(const QString& echo) {
    const QStringList bytes = echo.split(' ', Qt::SkipEmptyParts);
    // The number sits in the fourth and fifth bytes, after the address, the function and the byte
    // count, so a shorter echo cannot hold one.
    if (bytes.size() < 5) return 0xFFFF;
    // High byte first, as Modbus sends registers: "01 03 20 01 2C" gives 0x012C, reply 300. A byte
    // that is not hex converts to 0.
    return uint16_t((bytes[3].toUInt(nullptr, 16) << 8) | bytes[4].toUInt(nullptr, 16));
}

// Clicks "读取信息" of the live status block (Button8) again and again; the driver answers at once.
// Each sample: last reply byte written (driver thread) -> Edit2's text set by ProcessResponse.
LatencyResult TimeWindowReplies(WindowUnderTest& window, const PtyDriver& driver, size_t wanted) {
    // The loop decides when to send; this callback only runs the button's handler, so the request
    // takes the window's own path to the port.
    LatencyLoop loop(driver, wanted, [&window] { window.form().RunHandler(&Tmainform::Button8Click); });
    // QLineEdit emits textChanged only when the text really differs, so the changing number in the
    // first register is what makes each reply visible here. Identical replies would set the same
    // echo and raise no signal.
    const auto connection = QObject::connect(window.form().findChild<QLineEdit*>("Edit2"), &QLineEdit::textChanged,
                                             [&loop, &window](const QString& echo) {
                                                 // The window's last read time goes along as a third
                                                 // stamp, which lets the latency be split at the
                                                 // moment the bytes were taken from the port.
                                                 loop.ReplySeen(ReplyNumber(echo), Clock::now(), window.traffic().LastReadAt());
                                             });
    LatencyResult result = loop.Run();
    // The slot refers to the local loop, and Edit2 outlives it, so the connection must go before
    // the return.
    QObject::disconnect(connection);
    return result;
}

// The floor of the same path without the window: this thread's event loop watches the slave
// side itself (QSocketNotifier), sends the same request and stamps each whole reply.
LatencyResult TimeBareReplies(const std::string& slavePath, const PtyDriver& driver, size_t wanted) {
    // O_NONBLOCK keeps a read from stalling the event loop when nothing is there, and O_NOCTTY
    // keeps the terminal from becoming this process's controlling one.
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    // Raw mode is needed for binary frames: a terminal's default settings hold input back until a
    // line ends, echo it and translate carriage returns. The current settings are read first
    // because cfmakeraw only alters some of the flags.
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    // Built once, outside the timed loop, and captured by reference, so it must outlive the loop's
    // run.
    const auto request = BuildReadRegisters(1, 8, 16);
    LatencyLoop loop(driver, wanted, [fd, &request] {
        if (::write(fd, request.data(), request.size()) != ssize_t(request.size())) std::perror("bare reader: write");
    });
    // Bytes gathered so far of the reply under way, as one read may deliver only part of a frame.
    std::vector<uint8_t> held;
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        uint8_t chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        held.insert(held.end(), chunk, chunk + n);
        // The third byte counts the data bytes; three bytes stand before them and two of checksum
        // follow. For 16 registers it is 32, so the frame is whole at 32 + 5 = 37 bytes. Until
        // then the part received stays in held for the next activation.
        if (held.size() < 5 || held.size() < size_t(held[2]) + 5) return;
        // Stamped once the frame is whole but before it is decoded, so the decoding does not count
        // as latency.
        const Clock::time_point seen = Clock::now();
        const uint16_t number = uint16_t((held[3] << 8) | held[4]);
        // Emptied before the loop is told, so that the next reply again starts at index 0, where
        // the length test and the number expect it.
        held.clear();
        loop.ReplySeen(number, seen);
    });
    LatencyResult result = loop.Run();
    ::close(fd);
    return result;
}

// Collects lines in memory, so nothing is written to stdout while a figure is being taken.
class Report {
public:
    void Line(const std::string& line) { text_ << line << '\n'; }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// Kept apart because measuring and printing follow different orders: the tick lines are recorded
// between the CPU measurements but printed last.
struct Sections {
    Report baseline, idleCpu, autoCpu, latency, ticks;
};

// %g drops trailing zeros, so a goal reads "0.05" or "1", where std::to_string would give
// "0.050000".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Besides building the text it records a miss in missedAGoal, so call it only for a figure that
// should count towards the exit status.
std::string GoalNote(bool met, const std::string& goal) {
    if (!met) missedAGoal = true;
    return "  [goal " + goal + ": " + (met ? "met" : "NOT met") + "]";
}

// A share that is not valid counts as a miss. The limit itself still meets the goal: with 0.3 the
// note reads "[goal <= 0.3 %: met]" for 0.3 and "NOT met" for 0.31.
std::string CpuGoalNote(const CpuShare& share, double goalPercent) {
    return GoalNote(share.Valid() && share.PercentOfOneCore() <= goalPercent, "<= " + Number(goalPercent) + " %");
}

// The floor any 10 ms tick costs on this machine: a bare timer set like Timer1, no window yet.
void MeasureBareTick(const Durations& d, Sections& out) {
    Progress("bare 10 ms timer, CPU for " + std::to_string(Seconds(d.idleCpu)) + " s");
    // Local, so the timer stops on return and adds nothing to the measurements of the window that
    // follow.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [] {});  // a slot, as Timer1 has one
    tick.start();
    RunEventLoopFor(d.settle);
    CpuShare own;
    own.Start();
    RunEventLoopFor(d.idleCpu);
    own.Stop();
    out.baseline.Line("baseline, a bare 10 ms PreciseTimer in this process before any window exists: " + own.Describe());
}

void MeasureIdleWindow(WindowUnderTest& window, const Durations& d, Sections& out) {
    Progress("idle window, settling");
    RunEventLoopFor(d.settle);
    Progress("idle window, CPU for " + std::to_string(Seconds(d.idleCpu)) + " s");
    CpuShare own;
    own.Start();
    RunEventLoopFor(d.idleCpu);
    own.Stop();
    out.idleCpu.Line("port closed, window shown, " + own.Describe() + CpuGoalNote(own, kIdleCpuGoalPercent));
    out.idleCpu.Line("    by thread (/proc/self/task, 10 ms resolution): " + own.DescribeThreads());
    out.idleCpu.Line("    load average at the end: " + LoadAverage());

    // The ticks are recorded after the CPU measurement has stopped, because the recording slot
    // would itself add work on each timeout.
    Progress("idle window, ticks");
    out.ticks.Line(TickLine("idle (port closed)", RecordTickIntervals(window.form(), d.ticks), d.ticks));
}

void MeasureAutomaticRead(WindowUnderTest& window, const Durations& d, Sections& out) {
    // Declared before the simulator and therefore destroyed after it, so its working folder exists
    // for as long as the process may use it.
    QTemporaryDir work;
    sim::test::SimProcess sim({}, work.path().toStdString());
    if (sim.Path().empty()) {
        out.autoCpu.Line("NOT MEASURED: veltro9-sim did not start: " + sim.Stderr());
        return;
    }
    const std::string failure = window.OpenPort(sim.Path());
    if (!failure.empty()) {
        out.autoCpu.Line("NOT MEASURED: the window could not open " + sim.Path() + ": " + failure);
        return;
    }
    // Needs the open port, and comes before the settling so that the first reads are over when the
    // measurement starts.
    window.SetAutoUpdate(true);
    Progress("automatic update on " + sim.Path() + ", settling");
    RunEventLoopFor(d.settle);

    Progress("automatic update, CPU for " + std::to_string(Seconds(d.autoCpu)) + " s");
    // The counters run on from the opening of the port; the differences from these two values
    // cover the measured time alone.
    const size_t writesBefore = window.traffic().Writes();
    const size_t bytesBefore = window.traffic().BytesRead();
    CpuShare own;
    // The simulator is another process, so it needs a CpuShare of its own, given its process id.
    // Both run over practically the same span, the window's enclosing the simulator's.
    CpuShare simulator(sim.Pid());
    own.Start();
    simulator.Start();
    RunEventLoopFor(d.autoCpu);
    simulator.Stop();
    own.Stop();
    out.autoCpu.Line("port open on veltro9-sim, \"自动更新\" checked, window: " + own.Describe() +
                     CpuGoalNote(own, kAutoCpuGoalPercent));
    out.autoCpu.Line("    by thread (/proc/self/task, 10 ms resolution): " + own.DescribeThreads());
    out.autoCpu.Line("    veltro9-sim itself (not counted above, /proc/<pid>/stat): " + simulator.Describe());
    // A check that the load was really there: a full run of 60 s should show about 60 requests and
    // 60 × 37 = 2220 reply bytes. A low CPU figure with far fewer requests would mean little.
    out.autoCpu.Line("    requests written: " + std::to_string(window.traffic().Writes() - writesBefore) +
                     " (one a second expected: " + std::to_string(long(Seconds(d.autoCpu))) +
                     "), reply bytes read: " + std::to_string(window.traffic().BytesRead() - bytesBefore) +
                     " (37 per status reply)");
    const std::string said = window.MessagesShown();
    out.autoCpu.Line("    Label47: \"" + window.form().findChild<QLabel*>("Label47")->text().toStdString() +
                     "\", messages shown: " + (said.empty() ? "none" : said));
    out.autoCpu.Line("    load average at the end: " + LoadAverage());

    Progress("automatic update, ticks");
    out.ticks.Line(TickLine("automatic update on veltro9-sim", RecordTickIntervals(window.form(), d.ticks), d.ticks));
    // The window lives on in main after this function, while the simulator ends with it, so the
    // periodic read is switched off and the port closed here.
    window.SetAutoUpdate(false);
    window.form().findChild<QPushButton*>("Button5")->click();  // close before the simulator goes
}

void LatencyLines(Report& out, const LatencyResult& result, bool againstGoal) {
    // The upper bound is the figure: it cannot come out better than the truth.
    const Summary bound = Summarise(result.fromBeginMs);
    out.Line("    from just before the write call (upper bound): " + FormatSummary(bound, "ms"));
    // Only the window is held to the goal; the bare reader is a control. A run without samples
    // counts as a miss.
    if (againstGoal)
        out.Line("       " + GoalNote(bound.count > 0 && bound.p99 <= kLatencyP99GoalMs,
                                     "p99 <= " + Number(kLatencyP99GoalMs) + " ms"));
    out.Line("    from the write's return (lower bound): " + FormatSummary(Summarise(result.ms), "ms"));
    // The reply can be seen before the driver has stamped its write's return: seen at 10.2 ms and
    // stamped at 10.3 ms gives -0.1 ms. Such samples stay in the lower bound and are counted here.
    const auto negative = std::count_if(result.ms.begin(), result.ms.end(), [](double ms) { return ms < 0; });
    out.Line("        below zero: " + std::to_string(negative) +
             " (the driver thread lost the processor between its write and its stamp)");
    // The bare reader hands over no time for the bytes being taken, so the two parts are printed
    // only when there are samples for them.
    if (!result.toTakenMs.empty()) {
        out.Line("    part 1, write's return -> bytes taken by ReceiveNotify (I/O thread): " +
                 FormatSummary(Summarise(result.toTakenMs), "ms"));
        out.Line("    part 2, bytes taken -> processed on the UI thread (handed over by the I/O thread): " +
                 FormatSummary(Summarise(result.takenToSeenMs), "ms"));
    }
    out.Line("    seen without a driver time: " + std::to_string(result.untimed) +
             ", requests whose reply was not seen: " + std::to_string(result.unanswered));
}

void MeasureWindowLatency(const Durations& d, Report& out) {
    // The order of these locals matters: the window is destroyed first, then the driver that uses
    // the master side, and the terminal pair last.
    test::PtyPair pty;
    if (!pty.ok()) {
        out.Line("NOT MEASURED: no pseudo-terminal");
        return;
    }
    // Answering from the start: the window may read the page on show as soon as the port opens.
    PtyDriver driver(pty.masterFd(), d.replies + LatencyLoop::kGiveUpAfterUnanswered + kSpareReplies);
    WindowUnderTest window;
    const std::string failure = window.OpenPort(pty.slavePath());
    if (!failure.empty()) {
        out.Line("NOT MEASURED: the window could not open " + pty.slavePath() + ": " + failure);
        return;
    }
    // A periodic read would put requests on the line that the latency loop did not send, and their
    // replies would mix with the timed ones.
    window.SetAutoUpdate(false);
    RunEventLoopFor(d.settle);
    // Replies to the window's own read on opening have been written by now; subtracting them
    // leaves those written during the timed run.
    const size_t before = driver.Replies();
    Progress("reply latency of the window, " + std::to_string(d.replies) + " replies");
    const LatencyResult result = TimeWindowReplies(window, driver, d.replies);
    out.Line("the window: " + std::to_string(driver.Replies() - before) + " replies written (and " +
             std::to_string(before) + " before, to the window's own read on opening), request bytes unusable: " +
             std::to_string(driver.RejectedBytes()));
    LatencyLines(out, result, true);
    const std::string said = window.MessagesShown();
    out.Line("    messages shown: " + (said.empty() ? std::string("none") : said));
    out.Line("    load average at the end: " + LoadAverage());
    window.form().findChild<QPushButton*>("Button5")->click();
}

// The same request and the same driver as for the window, so the gap between the two results is
// what the window and its serial library add. No spare replies are reserved, since nothing here
// sends a read on opening.
void MeasureBareReaderLatency(const Durations& d, Report& out) {
    test::PtyPair pty;
    if (!pty.ok()) return;
    PtyDriver driver(pty.masterFd(), d.replies + LatencyLoop::kGiveUpAfterUnanswered);
    Progress("reply latency of a bare reader, " + std::to_string(d.replies) + " replies");
    const LatencyResult result = TimeBareReplies(pty.slavePath(), driver, d.replies);
    out.Line("control, a bare reader (the same request and driver; the UI thread reads the pty itself, one thread,");
    out.Line("no serial library): " + std::to_string(driver.Replies()) + " replies written");
    LatencyLines(out, result, false);
    out.Line("    load average at the end: " + LoadAverage());
}

// Runs after the last measurement. The load average in its first line is the one at printing time;
// those in the sections were taken as each measurement ended.
void PrintReport(const Durations& d, const Sections& s) {
    std::printf("window_bench report (machine load average now %s; other load on the machine skews every figure)\n",
                LoadAverage().c_str());

    std::printf("\n== 1. CPU of the window ==\n");
    std::printf("method: the real Tmainform offscreen in this process, on the real serial library; CPU = user+system\n"
                "time of every thread of this process (getrusage RUSAGE_SELF) over the wall time, measured after\n"
                "%.1f s of settling; the simulator is a child process and is not counted. In the thread lists\n"
                "\"main\" is the UI thread.\n",
                Seconds(d.settle));
    std::printf("%s%s%s", s.baseline.Text().c_str(), s.idleCpu.Text().c_str(), s.autoCpu.Text().c_str());

    std::printf("\n== 2. Reply latency ==\n");
    // The 16 registers and the 37 bytes are plain text here, while the settling time and the
    // longest pause come from the code. A change to the request must be carried into this text by
    // hand.
    std::printf("method: this program plays the driver on a pseudo-terminal (posix_openpt; the window's serial library\n"
                "opens the slave path). The window sends the live-status read (Button8, 16 registers) after a random\n"
                "0-%d ms pause; a thread reads each request on the master side and writes the 37-byte reply at once,\n"
                "stamping just before the write call and again after it returned; it runs SCHED_FIFO where allowed,\n"
                "so the woken window cannot pre-empt it between its write and its stamp. The end is Edit2's\n"
                "textChanged, emitted as ProcessResponse sets the echo. Both stamps are steady_clock. The figure\n"
                "compared with the goal is the one from before the write: an upper bound.\n",
                LatencyLoop::kMaxGapMs);
    std::printf("%s", s.latency.Text().c_str());

    std::printf("\n== 3. Timer1's wake-ups ==\n");
    std::printf("method: steady_clock stamp in a second slot on Timer1's timeout, in the running window; intervals\n"
                "between consecutive timeouts. Timer1 sleeps while nothing counts, and while only the automatic\n"
                "update's second counts it wakes once at the step that changes SecondFlag (about 100 ms, then\n"
                "900 ms, or every 10 ms while the status read is outstanding).\n");
    std::printf("%s", s.ticks.Text().c_str());
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    bool quick = false, check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--check") == 0) check = true;
        else {
            std::fprintf(stderr, "usage: window_bench [--quick] [--check]\n");
            return 2;
        }
    }
    // Must come before the QApplication, which loads its platform plugin on construction. A value
    // already set in the environment is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Durations& d = quick ? kQuick : kFull;
    Sections sections;
    // Has to run first: its figure is the process's cost before any window exists.
    MeasureBareTick(d, sections);
    {
        // The block ends this window before the latency part builds its own, so two windows never
        // run their timers side by side.
        WindowUnderTest window;
        MeasureIdleWindow(window, d, sections);
        MeasureAutomaticRead(window, d, sections);
    }
    MeasureWindowLatency(d, sections.latency);
    MeasureBareReaderLatency(d, sections.latency);
    PrintReport(d, sections);
    if (missedAGoal) std::printf("A figure above misses its goal.\n");
    // Without --check a miss is only printed and the status stays 0; a bad argument has already
    // returned 2.
    return check && missedAGoal ? 1 : 0;
}
