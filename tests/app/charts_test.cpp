// The charts of "实时曲线" and "调试助手" before any sample, in both languages: every axis's tick
// labels tell its ticks apart (no "1 1 1 0 0 0" from a range finer than its format), and nothing
// in the chart is drawn cut short (an axis title cut to "…" beside labels narrower than that).

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <functional>
#include <set>

#include "windows/curve_form.h"
#include "qstring_printer.h"
#include "windows/tuning_assistant.h"
#include "window_probe.h"

namespace {

// The labels an axis shows: a tick every interval from the anchor, in its label format.
QStringList TickLabels(const QValueAxis& axis) {
    QStringList labels;
    const double step = axis.tickType() == QValueAxis::TicksDynamic ? axis.tickInterval()
                                                                      : (axis.max() - axis.min()) / (axis.tickCount() - 1);
    const double anchor = axis.tickType() == QValueAxis::TicksDynamic ? axis.tickAnchor() : axis.min();
    for (double tick = anchor + std::ceil((axis.min() - anchor) / step - 1e-9) * step; tick <= axis.max() + step * 1e-9;
         tick += step)
        labels << QString::asprintf(axis.labelFormat().toLatin1().constData(), tick);
    return labels;
}

struct ChartWindow {
    const char* name;
    const char* open;  // the menu item's name
    std::function<QWidget*(const Tmainform&)> window;
};
const ChartWindow kChartWindows[] = {
    {"Curves", "LiveCurves1", [](const Tmainform& form) -> QWidget* { return form.Curves(); }},
    {"Tuning", "TuningAssistant1", [](const Tmainform& form) -> QWidget* { return form.Tuning(); }},
};

void PrintTo(const ChartWindow& window, std::ostream* out) { *out << window.name; }

class EmptyChart : public ::testing::TestWithParam<ChartWindow> {
protected:
    TestContext objects;
    RecordingDialogs dialogs;
    Tmainform form{objects.context, dialogs};
};

TEST_P(EmptyChart, TellsItsTicksApartAndCutsNothingInEitherLanguage) {
    form.findChild<QAction*>(GetParam().open)->trigger();
    QWidget* window = GetParam().window(form);
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    for (QAction* language : {form.findChild<QAction*>("N6"), form.findChild<QAction*>("English1")}) {
        language->trigger();
        const QString which = language->text();
        // The chart lays itself out on a posted request, after the window is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->chart()->plotArea().width() > 0; }, 5000));
        QCoreApplication::processEvents();
        for (QAbstractAxis* axis : view->chart()->axes()) {
            const auto* values = qobject_cast<QValueAxis*>(axis);
            if (!values || !values->isVisible()) continue;
            const QStringList labels = TickLabels(*values);
            EXPECT_GE(labels.size(), 2) << (which + " " + axis->titleText()).toStdString();
            EXPECT_EQ(std::set<QString>(labels.begin(), labels.end()).size(), size_t(labels.size()))
                << (which + " " + axis->titleText() + ": " + labels.join(' ')).toStdString();
        }
        for (QGraphicsItem* item : view->scene()->items()) {
            const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible()) continue;
            const QString shown = text->toPlainText();
            EXPECT_FALSE(shown.contains("...") || shown.contains(QChar(0x2026))) << (which + ": drawn as " + shown).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EmptyChart, ::testing::ValuesIn(kChartWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
