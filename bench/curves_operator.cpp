// Loaded into the program binary by program_bench (LD_PRELOAD): plays an operator who picks
// 115200 baud, opens the port named by VELTRO9_BENCH_PORT, opens "实时曲线" and sets its rate
// to VELTRO9_BENCH_RATE reads a second (20 when unset) over its 10-minute span, as soon as the
// window is up; with VELTRO9_BENCH_TRAFFIC_LOG=1 opens "通讯记录" beside it. Says on stderr what
// the rate field shows.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

#include "operator_steps.h"

namespace {

using veltro9::bench::OpenPortAt115200;
using veltro9::bench::ShownWindow;

constexpr int kRetryMs = veltro9::bench::kOperatorRetryMs;
constexpr int kDefaultRate = 20;

int AskedRate() {
    bool ok = false;
    const int rate = qEnvironmentVariableIntValue("VELTRO9_BENCH_RATE", &ok);
    return ok ? rate : kDefaultRate;
}

void SetTheRate() {
    QWidget* curves = ShownWindow("CurveForm");
    if (!curves) {
        QTimer::singleShot(kRetryMs, SetTheRate);
        return;
    }
    auto* rate = curves->findChild<QSpinBox*>(QStringLiteral("RateBox"));
    rate->setValue(AskedRate());
    // The longest span: the most samples drawn once it has filled.
    auto* span = curves->findChild<QComboBox*>(QStringLiteral("SpanBox"));
    span->setCurrentIndex(span->count() - 1);
    std::fprintf(stderr, "curves_operator: rate field shows %d\n", rate->value());
}

void OpenPortAndCurves() {
    QWidget* window = ShownWindow("Tmainform");
    if (!window) {
        QTimer::singleShot(kRetryMs, OpenPortAndCurves);
        return;
    }
    OpenPortAt115200(window);
    if (qEnvironmentVariableIntValue("VELTRO9_BENCH_TRAFFIC_LOG") == 1)
        window->findChild<QAction*>(QStringLiteral("TrafficLogItem"))->trigger();
    window->findChild<QAction*>(QStringLiteral("LiveCurves1"))->trigger();
    QTimer::singleShot(0, SetTheRate);
}

void PlayTheOperator() { QTimer::singleShot(0, OpenPortAndCurves); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PlayTheOperator)
