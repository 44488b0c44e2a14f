// flood_memory: the real main window offscreen on the real serial library while veltro9-sim answers
// its first read with a flood of random bytes at full speed. Reports the process's memory before,
// during and after the flood, and how long after the flood's end the next read gets its reply.
// Asserts nothing; prints a plain report section on stdout (progress on stderr).
//
// Usage: flood_memory [--quick]   (--quick: a 3 s flood instead of 30 s, for a try-out)

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cpu_usage.h"
#include "fault_options.h"
#include "qt_serial_library.h"
#include "sim_process.h"
#include "window_harness.h"

namespace veltro9::bench {
namespace {

using std::chrono::milliseconds;

constexpr int kFullFloodSeconds = 30;
constexpr int kQuickFloodSeconds = 3;
constexpr milliseconds kSample{100};
constexpr milliseconds kRecoveryLimit{60000};
constexpr char kInfoReply[] = "01 03 06 00 09 01 02 0B B8 5A 0A ";

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Progress(const std::string& what) {
    std::fprintf(stderr, "flood_memory: %s (load average %s)\n", what.c_str(), LoadAverage().c_str());
}

struct Figures {
    int floodSeconds = 0;
    double rssBefore = 0, rssPeak = 0, rssAtFloodEnd = 0, rssAfter = 0;
    double recoveryMs = -1;  // from the flood's end to the next read's reply on screen
    int readsToRecover = 0;
};

// Presses the read button whenever the master is free until the reply shows; false on the limit.
bool ReadUntilAnswered(WindowUnderTest& window, Figures& f) {
    const auto start = Clock::now();
    while (Clock::now() - start < kRecoveryLimit) {
        if (window.communication().Check() == COMMUNICATION::Gate::Free) {
            window.form().findChild<QLineEdit*>("Edit2")->clear();
            window.form().findChild<QPushButton*>("Button7")->click();
            ++f.readsToRecover;
        }
        RunEventLoopFor(milliseconds(5));
        if (window.form().findChild<QLineEdit*>("Edit2")->text() == kInfoReply) {
            f.recoveryMs = MsSince(start);
            return true;
        }
    }
    return false;
}

bool Measure(int floodSeconds, Figures& f) {
    f.floodSeconds = floodSeconds;
    QTemporaryDir work;
    sim::test::SimProcess sim({sim::kFaultFlood.name, std::to_string(floodSeconds), sim::kOptVerbose.name},
                              work.path().toStdString());
    if (sim.Path().empty()) {
        std::fprintf(stderr, "flood_memory: the simulator did not start: %s\n", sim.Stderr().c_str());
        return false;
    }
    WindowUnderTest window;
    if (const std::string said = window.OpenPort(sim.Path()); !said.empty()) {
        std::fprintf(stderr, "flood_memory: %s\n", said.c_str());
        return false;
    }
    RunEventLoopFor(milliseconds(500));
    f.rssBefore = OwnStatusMiB("VmRSS");
    Progress("flooding for " + std::to_string(floodSeconds) + " s");
    window.form().findChild<QPushButton*>("Button7")->click();  // answered by the flood
    while (sim.Stderr().find("flood: over") == std::string::npos) {
        RunEventLoopFor(kSample);
        f.rssPeak = std::max(f.rssPeak, OwnStatusMiB("VmRSS"));
    }
    f.rssAtFloodEnd = OwnStatusMiB("VmRSS");
    Progress("flood over, reading again");
    if (!ReadUntilAnswered(window, f)) return false;
    RunEventLoopFor(milliseconds(2000));
    f.rssAfter = OwnStatusMiB("VmRSS");
    return true;
}

void Print(const Figures& f, bool ok) {
    std::printf("\n== Memory under a flood of received bytes ==\n");
    std::printf("method: the real Tmainform offscreen on the real serial library; veltro9-sim answers the first read\n"
                "with %d s of random bytes at full speed on its pseudo-terminal; the process's resident memory\n"
                "(VmRSS) is sampled every %lld ms; afterwards the read button is pressed whenever the master is\n"
                "free until the driver's reply shows in the receive field.\n",
                f.floodSeconds, static_cast<long long>(kSample.count()));
    if (!ok) {
        std::printf("measurement failed (see stderr)\n");
        return;
    }
    std::printf("resident memory before the flood   %8.1f MiB\n", f.rssBefore);
    std::printf("highest during the flood           %8.1f MiB\n", f.rssPeak);
    std::printf("when the flood ended               %8.1f MiB\n", f.rssAtFloodEnd);
    std::printf("2 s after the first good reply     %8.1f MiB\n", f.rssAfter);
    std::printf("first good reply after the flood   %8.1f ms (%d read%s pressed)\n", f.recoveryMs,
                f.readsToRecover, f.readsToRecover == 1 ? "" : "s");
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 1 && !quick) {
        std::fprintf(stderr, "usage: flood_memory [--quick]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Figures figures;
    const bool ok = Measure(quick ? kQuickFloodSeconds : kFullFloodSeconds, figures);
    Print(figures, ok);
    return ok ? 0 : 1;
}
