// traffic_log_bench: the traffic log and its window at 20 frames a second for 10 minutes, fed
// faster than real time: the same 12,000 frames (a status read and its 37-byte reply, ten times a
// simulated second) go into the real TrafficLog and the real TrafficLogWindow, shown offscreen,
// one simulated second at a time. For each second the cost of taking the frames into the log and
// the view, and of one synchronous repaint of the view, is timed; the process's resident memory
// is read every simulated minute. Then, with the log full (10,000 lines): the time from showing
// the window to its first finished paint, and the process's CPU at 20 frames a second in real
// time with the window closed and with it open. Asserts nothing; prints a plain report section on
// stdout, each figure beside its goal.
//
// Usage: traffic_log_bench [--quick | --minutes N]   (--quick: 1 simulated minute instead of 10)

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_usage.h"
#include "dialogs.h"
#include "stats.h"
#include "windows/traffic_log_window.h"
#include "session/thread_handoff.h"

namespace veltro9::bench {

constexpr int kFullMinutes = 10;
constexpr int kQuickMinutes = 1;

namespace {


constexpr int kFramesPerSecond = 20;
constexpr double kOpenGoalMs = 50.0;
constexpr double kOpenCpuGoalPercent = 0.5;  // more than with the window closed
constexpr int kOpenings = 20;

const uint8_t kRequest[] = {0x01, 0x03, 0x00, 0x08, 0x00, 0x10, 0xC5, 0xC4};
// A live-status reply (16 registers); its CRC is not checked by the feed, so it reads as an error
// line every tenth frame below to give the filter something to keep.
std::vector<uint8_t> Reply(bool good) {
    std::vector<uint8_t> reply(37, 0x00);
    reply[0] = 0x01;
    reply[1] = 0x03;
    reply[2] = 0x20;
    reply[36] = good ? 0x00 : 0xFF;
    return reply;
}

double RssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Minute {
    int minute;
    size_t lines;
    int rows;
    double rss;
    Summary take;   // ms per simulated second: frames into the log and the view
    Summary paint;  // ms per simulated second: one repaint of the view
};

}  // namespace

// The frames of one request and its reply, as the master records them.
void RecordExchange(TrafficLog& log, const std::vector<uint8_t>& reply) {
    log.RecordSent(kRequest, sizeof kRequest);
    log.RecordReceived(reply.data(), reply.size(), true);
}

// From show() to the end of the first paint, with the log full, for a window made anew each time.
Summary MeasureOpening(TrafficLog& log, Dialogs& dialogs) {
    std::vector<double> opening;
    for (int i = 0; i < kOpenings; ++i) {
        TrafficLogWindow window(log, dialogs);
        const auto t0 = Clock::now();
        window.show();
        window.repaint();
        window.View->viewport()->repaint();
        opening.push_back(MsBetween(t0, Clock::now()));
        QApplication::processEvents();
    }
    return Summarise(opening);
}

// The process's CPU while the log takes 20 frames a second in real time through the event loop,
// as it does from the serial thread: a timer stands in for the line.
CpuShare MeasureRealTime(TrafficLog& log, int seconds) {
    const std::vector<uint8_t> good = Reply(true);
    QTimer line;
    line.setTimerType(Qt::PreciseTimer);
    line.setInterval(1000 * 2 / kFramesPerSecond);
    QObject::connect(&line, &QTimer::timeout, [&] { RecordExchange(log, good); });
    CpuShare share;
    line.start();
    share.Start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    share.Stop();
    return share;
}

void ReportRealTime(Dialogs& dialogs, int seconds) {
    TrafficLog log;
    UiHandoff handoff;
    auto relay = std::make_shared<UiRelay>(handoff);
    TrafficLogWindow window(log, dialogs);
    log.Connect(relay, [&window](size_t added) { window.Appended(added); });
    const std::vector<uint8_t> good = Reply(true);
    for (size_t i = 0; i < TrafficLog::kCapacity / 2; ++i) RecordExchange(log, good);
    QApplication::processEvents();

    const Summary opening = MeasureOpening(log, dialogs);
    const CpuShare closed = MeasureRealTime(log, seconds);
    window.show();
    QApplication::processEvents();
    const double rssOpen = RssMiB();
    const CpuShare open = MeasureRealTime(log, seconds);
    const double rssAfter = RssMiB();
    log.Disconnect();

    const double more = open.PercentOfOneCore() - closed.PercentOfOneCore();
    std::printf("\n== The log window with 10,000 lines ==\n");
    std::printf("method: the real TrafficLog and TrafficLogWindow in this process (offscreen), the log full; opening:\n"
                "show() and a synchronous paint of a window made anew, %d times; CPU: %d frames a second from a\n"
                "timer through the event loop for %d s with the window closed, then %d s with it open and following.\n",
                kOpenings, kFramesPerSecond, seconds, seconds);
    std::printf("opening: %s  (goal <= %.0f ms: %s)\n", FormatSummary(opening, "ms").c_str(), kOpenGoalMs,
                opening.max <= kOpenGoalMs ? "met" : "MISSED");
    std::printf("window closed: %s\n", closed.Describe().c_str());
    std::printf("window open:   %s\n", open.Describe().c_str());
    std::printf("open costs %.3f %% of a core more than closed  (goal <= %.1f %%: %s)\n", more, kOpenCpuGoalPercent,
                closed.Valid() && open.Valid() && more <= kOpenCpuGoalPercent ? "met" : "MISSED");
    std::printf("resident memory while open: %.1f MiB at the start, %.1f MiB after %d s\n", rssOpen, rssAfter,
                seconds);
}

int Run(int minutes) {
    RecordingDialogs dialogs;
    const double rssBefore = RssMiB();
    TrafficLog log;
    TrafficLogWindow window(log, dialogs);
    window.show();
    QApplication::processEvents();
    const double rssWindow = RssMiB();
    const std::vector<uint8_t> good = Reply(true), bad = Reply(false);

    std::vector<Minute> rows;
    std::vector<double> take, paint;
    const auto wallStart = Clock::now();
    for (int second = 0; second < minutes * 60; ++second) {
        for (int i = 0; i < kFramesPerSecond / 2; ++i) {
            log.RecordSent(kRequest, sizeof kRequest);
            const auto& reply = (second * 10 + i) % 10 == 9 ? bad : good;
            log.RecordReceived(reply.data(), reply.size(), true);
        }
        const auto t0 = Clock::now();
        log.TakeRecorded();
        window.Appended(kFramesPerSecond);
        window.ShowWaitingLines();
        const auto t1 = Clock::now();
        window.View->viewport()->repaint();
        const auto t2 = Clock::now();
        QApplication::processEvents();
        take.push_back(MsBetween(t0, t1));
        paint.push_back(MsBetween(t1, t2));
        if ((second + 1) % 60 == 0) {
            rows.push_back({(second + 1) / 60, log.Lines().size(), window.View->model()->rowCount(), RssMiB(),
                            Summarise(take), Summarise(paint)});
            take.clear();
            paint.clear();
        }
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const bool atBottom = window.View->verticalScrollBar()->value() == window.View->verticalScrollBar()->maximum();

    std::printf("\n== Traffic log at %d frames a second for %d minutes ==\n", kFramesPerSecond, minutes);
    std::printf("method: %d frames (a status read and its reply, every tenth reply a CRC error) fed faster than real\n"
                "time into the real TrafficLog and TrafficLogWindow (offscreen, 760 x 420), one simulated second\n"
                "(%d frames) at a time; per simulated second: taking the frames into the log and the view, then one\n"
                "synchronous repaint of the view. Whole run took %.1f s of wall time.\n",
                minutes * 60 * kFramesPerSecond, kFramesPerSecond, wallSeconds);
    std::printf("resident memory: before the log %.1f MiB, with the empty window %.1f MiB\n", rssBefore, rssWindow);
    std::printf("%-6s %7s %7s %9s  %-26s  %-26s\n", "minute", "lines", "rows", "RSS MiB", "take ms (median / p99)",
                "repaint ms (median / p99)");
    for (const Minute& row : rows)
        std::printf("%-6d %7zu %7d %9.1f  %10.3f / %-13.3f  %10.3f / %-13.3f\n", row.minute, row.lines, row.rows,
                    row.rss, row.take.median, row.take.p99, row.paint.median, row.paint.p99);
    std::printf("view scrolled to the newest line at the end: %s\n", atBottom ? "yes" : "no");
    ReportRealTime(dialogs, minutes == kQuickMinutes ? 5 : 30);
    return 0;
}

}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    int minutes = kFullMinutes;
    if (argc == 2 && std::strcmp(argv[1], "--quick") == 0) {
        minutes = kQuickMinutes;
    } else if (argc == 3 && std::strcmp(argv[1], "--minutes") == 0 && std::atoi(argv[2]) > 0) {
        minutes = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: traffic_log_bench [--quick | --minutes N]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return Run(minutes);
}
