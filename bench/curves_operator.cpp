// Loaded into the program binary by program_bench (LD_PRELOAD): plays an operator who picks
// 115200 baud, opens the port named by VELTRO9_BENCH_PORT, opens "实时曲线" and sets its rate
// to 20 reads a second over its 10-minute span, as soon as the window is up. Says on stderr what
// the rate field shows.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kRetryMs = 50;
constexpr int kBaud115200Item = 4;
constexpr int kRate = 20;

QWidget* ShownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
    return nullptr;
}

void SetTheRate() {
    QWidget* curves = ShownWindow("CurveForm");
    if (!curves) {
        QTimer::singleShot(kRetryMs, SetTheRate);
        return;
    }
    auto* rate = curves->findChild<QSpinBox*>(QStringLiteral("RateBox"));
    rate->setValue(kRate);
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
    auto* baud = window->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    baud->setCurrentIndex(kBaud115200Item);
    QMetaObject::invokeMethod(baud, "operatorChanged");
    auto* portBox = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const QString port = qEnvironmentVariable("VELTRO9_BENCH_PORT");
    portBox->setCurrentIndex(-1);
    portBox->lineEdit()->setText(port);
    emit portBox->lineEdit()->textEdited(port);
    window->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    window->findChild<QAction*>(QStringLiteral("LiveCurves1"))->trigger();
    QTimer::singleShot(0, SetTheRate);
}

void PlayTheOperator() { QTimer::singleShot(0, OpenPortAndCurves); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PlayTheOperator)
