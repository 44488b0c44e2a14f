// curves_memory: the memory of "实时曲线" once its ring of samples is full. The real main window and
// curve window offscreen, on a fake serial library; live-status replies are handed over as the
// serial I/O thread hands them to the window, as fast as they go, so the ring fills with more than ten
// minutes' worth of 20 Hz samples in seconds (the span set to 10 minutes, the chart redrawn
// along the way). Asserts nothing; prints a plain report section on stdout.
// It takes seconds, so there is no quick variant.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "windows/curve_form.h"
#include "dialogs.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "cpu_usage.h"
#include "fake_serial_library.h"
#include "test_context.h"

namespace veltro9::bench {
namespace {

constexpr double kGoalMiB = 20.0;
constexpr int kFills = 3;  // the ring filled three times over: its memory must stay where the first fill left it
constexpr int kRatePerSecond = 20;
constexpr int kTenMinuteSpanItem = 2;
constexpr int kSamplesBetweenRedraws = 100;  // about what five seconds at 20 Hz give
constexpr int kRedrawWaitMs = 250;            // longer than the chart's redraw pause

void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A live-status reply whose speed, current and load follow a slow wave, like a motor at work,
// handed to the window as the serial I/O thread hands it over.
void HandOverLiveReply(Tmainform& form, int n) {
    const double wave = std::sin(n * 0.01);
    const int32_t speed = int32_t(1500 + 1000 * wave);
    const std::vector<uint16_t> registers = {uint16_t(500 + 300 * wave), uint16_t(uint32_t(speed) >> 16), uint16_t(speed & 0xFFFF),
                                    0, 3300, 0, 0, 0, 1, 0, 8, 25, uint16_t(int16_t(400 * wave)), 500, 36, 40};
    const std::vector<uint8_t> frame = testing::ReadReply(registers);
    form.Session().HandOverReply({frame, 8, 16}, std::nullopt);
}

struct Figures {
    double withoutCurves = 0, curvesEmpty = 0, peak = 0;
    std::vector<double> afterFill;  // after each time the ring was filled
    size_t samplesKept = 0;
    CpuShare full;  // 20 replies a second in real time with the span full
};

constexpr int kRealTimeSeconds = 20;
constexpr double kFullSpanCpuGoalPercent = 2.5;

Figures Measure(int fills) {
    TestContext objects;
    RecordingDialogs dialogs;
    Tmainform form(objects.context, dialogs);
    Figures f;
    form.show();
    RunEventLoopFor(1000);
    f.withoutCurves = OwnStatusMiB("VmRSS");
    form.findChild<QAction*>("LiveCurves1")->trigger();
    CurveForm* curves = form.Curves();
    curves->findChild<QComboBox*>(QStringLiteral("SpanBox"))->setCurrentIndex(kTenMinuteSpanItem);
    RunEventLoopFor(1000);
    f.curvesEmpty = OwnStatusMiB("VmRSS");
    int n = 0;
    for (int fill = 0; fill < fills; ++fill) {
        for (size_t i = 0; i < CurveForm::kRingCapacity; ++i, ++n) {
            HandOverLiveReply(form, n);
            if (n % kSamplesBetweenRedraws == 0) RunEventLoopFor(kRedrawWaitMs / 10);
        }
        RunEventLoopFor(kRedrawWaitMs);
        f.afterFill.push_back(OwnStatusMiB("VmRSS"));
    }
    f.samplesKept = curves->Samples().Size();
    f.peak = OwnStatusMiB("VmHWM");
    // Then the replies at the window's highest rate, in real time, with every kept sample in the span.
    QTimer replies;
    replies.setTimerType(Qt::PreciseTimer);
    replies.setInterval(1000 / kRatePerSecond);
    QObject::connect(&replies, &QTimer::timeout, [&] {
        HandOverLiveReply(form, n++);
    });
    replies.start();
    f.full.Start();
    RunEventLoopFor(kRealTimeSeconds * 1000);
    f.full.Stop();
    form.close();
    return f;
}

void Print(const Figures& f) {
    std::printf("\n== Memory of the curve window with its ring full ==\n");
    std::printf("method: the real Tmainform and CurveForm offscreen on a fake serial library; live-status replies handed\n"
                "over as the serial I/O thread hands them to the window, as fast as they go, %zu at a time (the ring's\n"
                "capacity, %.1f minutes at %d Hz), span set to 10 minutes, the chart redrawn every %d samples. This\n"
                "simulates the ring filling rather than waiting 10 minutes: the samples come microseconds apart\n"
                "instead of 50 ms, so every one of them is inside the span and on the chart, as after 10 real\n"
                "minutes. VmRSS of this process.\n",
                CurveForm::kRingCapacity, double(CurveForm::kRingCapacity) / kRatePerSecond / 60.0, kRatePerSecond,
                kSamplesBetweenRedraws);
    std::printf("main window shown, no curve window    %8.1f MiB\n", f.withoutCurves);
    std::printf("curve window open, no samples          %8.1f MiB\n", f.curvesEmpty);
    for (size_t i = 0; i < f.afterFill.size(); ++i)
        std::printf("after %zu x %zu samples                %8.1f MiB\n", i + 1, CurveForm::kRingCapacity, f.afterFill[i]);
    std::printf("highest (VmHWM)                        %8.1f MiB\n", f.peak);
    std::printf("samples kept at the end: %zu\n", f.samplesKept);
    const double grown = f.afterFill.back() - f.withoutCurves;
    std::printf("more than without the curve window: %.1f MiB  [goal < %.0f MiB: %s]\n", grown, kGoalMiB,
                grown < kGoalMiB ? "met" : "NOT met");
    std::printf("then %d replies a second in real time for %d s with the span full (this process, offscreen, no\n"
                "serial line): %s  [goal <= %.1f %% for the whole program: %s]\n",
                kRatePerSecond, kRealTimeSeconds, f.full.Describe().c_str(), kFullSpanCpuGoalPercent,
                f.full.Valid() && f.full.PercentOfOneCore() <= kFullSpanCpuGoalPercent ? "met" : "NOT met");
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltro9::bench::Print(veltro9::bench::Measure(veltro9::bench::kFills));
    return 0;
}
