// Loaded into the program binary by program_bench (LD_PRELOAD): plays an operator who picks
// 115200 baud, opens the port named by VELTRO9_BENCH_PORT, opens "调试助手" and runs
// VELTRO9_BENCH_STEPS (3 unless told) steps of 2 s from rest to 1000 RPM, answering Yes when asked
// to confirm. After each step it says on stderr the sample count and rate the window shows and the
// settling time with its uncertainty from the run list; then it closes the program.

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>

#include "operator_steps.h"

namespace {

using veltro9::bench::OpenPortAt115200;
using veltro9::bench::ShownWindow;

constexpr int kRetryMs = veltro9::bench::kOperatorRetryMs;
constexpr int kTargetRpm = 1000;
constexpr double kStepSeconds = 2.0;
constexpr int kSettlingColumn = 4;  // after the step, the gains, the rise time and the overshoot
int stepsLeft = 3;
int stepsTaken = 0;

// The confirmation before the motor first turns, answered Yes.
void AnswerYes() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) return yes->click();
    }
    QTimer::singleShot(kRetryMs, AnswerYes);
}

void StartStep(QWidget* assistant) {
    auto* step = assistant->findChild<QPushButton*>(QStringLiteral("StepButton"));
    if (!step->isEnabled()) {
        QTimer::singleShot(kRetryMs, [assistant] { StartStep(assistant); });
        return;
    }
    if (++stepsTaken == 1) QTimer::singleShot(0, AnswerYes);  // asked once in the window's life
    step->click();
}

// "阶跃 #n 完成：N 个采样，每秒 R 个。" once the step has ended.
void WaitForTheRun(QWidget* assistant) {
    const QString status = assistant->findChild<QLabel*>(QStringLiteral("StatusLabel"))->text();
    static const QRegularExpression done(QStringLiteral("#(\\d+) 完成：(\\d+) 个采样，每秒 (\\d+) 个"));
    const QRegularExpressionMatch match = done.match(status);
    if (!match.hasMatch() || match.captured(1).toInt() != stepsTaken) {
        if (!status.isEmpty() && !status.startsWith(QStringLiteral("正在")) && !match.hasMatch()) {
            std::fprintf(stderr, "tuning_operator: the step ended with \"%s\"\n", qPrintable(status));
            return QApplication::quit();
        }
        QTimer::singleShot(kRetryMs, [assistant] { WaitForTheRun(assistant); });
        return;
    }
    auto* runs = assistant->findChild<QTableWidget*>(QStringLiteral("RunTable"));
    const QTableWidgetItem* settling = runs->item(runs->rowCount() - 1, kSettlingColumn);
    std::fprintf(stderr, "tuning_operator: step %d: samples %d, rate %d a second, settling %s\n", stepsTaken,
                 match.captured(2).toInt(), match.captured(3).toInt(),
                 settling ? qPrintable(settling->text()) : "none");
    if (--stepsLeft <= 0) return QApplication::quit();
    StartStep(assistant);
    QTimer::singleShot(kRetryMs, [assistant] { WaitForTheRun(assistant); });
}

void OpenTheAssistant() {
    QWidget* assistant = ShownWindow("TuningAssistant");
    if (!assistant) {
        QTimer::singleShot(kRetryMs, OpenTheAssistant);
        return;
    }
    assistant->findChild<QSpinBox*>(QStringLiteral("TargetBox"))->setValue(kTargetRpm);
    assistant->findChild<QDoubleSpinBox*>(QStringLiteral("SecondsBox"))->setValue(kStepSeconds);
    StartStep(assistant);
    QTimer::singleShot(kRetryMs, [assistant] { WaitForTheRun(assistant); });
}

void OpenPortAndAssistant() {
    QWidget* window = ShownWindow("Tmainform");
    if (!window) {
        QTimer::singleShot(kRetryMs, OpenPortAndAssistant);
        return;
    }
    OpenPortAt115200(window);
    window->findChild<QAction*>(QStringLiteral("TuningAssistant1"))->trigger();
    QTimer::singleShot(0, OpenTheAssistant);
}

void PlayTheOperator() {
    if (const int steps = qEnvironmentVariableIntValue("VELTRO9_BENCH_STEPS"); steps > 0) stepsLeft = steps;
    QTimer::singleShot(0, OpenPortAndAssistant);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PlayTheOperator)
