#include "widgets/chart_setup.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QLegend>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace chart_setup {

QChart* InstallChart(QChartView* view, Qt::Alignment legend, bool antialiased) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(legend);
    QChart* defaultChart = view->chart();
    view->setChart(chart);
    delete defaultChart;  // the view releases its own empty chart without deleting it
    view->setRenderHint(QPainter::Antialiasing, antialiased);
    // The view paints the white under the chart as one plain rectangle. The chart's own rounded
    // background is a path, and a path that tall is filled in pieces handed to a pool of threads
    // at every redraw, waking each of them.
    chart->setBackgroundVisible(false);
    view->setBackgroundBrush(Qt::white);  // the light theme's
    return chart;
}

void RepaintPlotChangesWithinThePlot(QChartView* view) {
    // A change this close to the plot is a line's: its pen reaches past the plot, which clips it.
    constexpr qreal kPenReach = 4;
    view->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    QObject::connect(view->scene(), &QGraphicsScene::changed, view, [view](const QList<QRectF>& changed) {
        const QChart* chart = view->chart();
        // The lines are clipped to the plot, widened by less than a pixel for lines along its edges.
        const QRectF plot = chart->mapRectToScene(chart->plotArea()).adjusted(-1, -1, 1, 1);
        const QRectF nearPlot = plot.adjusted(-kPenReach, -kPenReach, kPenReach, kPenReach);
        QRegion region;
        for (const QRectF& rect : changed) {
            // As the view itself would: a margin for antialiased edges, except inside the plot.
            const QRect shown = nearPlot.contains(rect) ? view->mapFromScene(rect.intersected(plot)).boundingRect()
                                                        : view->mapFromScene(rect).boundingRect().adjusted(-2, -2, 2, 2);
            region += shown;
        }
        if (!region.isEmpty()) view->viewport()->update(region);
    });
}

QValueAxis* AddValueAxis(QChart* chart, Qt::Alignment side) {
    auto* axis = new QValueAxis(chart);
    chart->addAxis(axis, side);
    return axis;
}

double NiceStep(double raw) {
    if (!(raw > 0)) return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double best = magnitude;
    for (const double factor : {2.0, 2.5, 5.0, 10.0})
        if (std::abs(factor * magnitude - raw) < std::abs(best - raw)) best = factor * magnitude;
    return best;
}

int StepDecimals(double step) {
    int decimals = 0;
    while (decimals < 6 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

void ShowRoundTicks(QValueAxis* axis, double step) {
    if (axis->tickType() != QValueAxis::TicksDynamic) axis->setTickType(QValueAxis::TicksDynamic);
    if (axis->tickAnchor() != 0) axis->setTickAnchor(0);
    if (axis->tickInterval() != step) axis->setTickInterval(step);
    const QString format = QStringLiteral("%.%1f").arg(StepDecimals(step));
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
}

void ShowRoundRange(QValueAxis* axis, double low, double high, int ticks, double margin, bool fromZero) {
    if (fromZero) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    const double room = (high - low) * margin;
    if (low < 0 || !fromZero) low -= room;
    if (high > 0 || !fromZero) high += room;
    if (high - low <= 0) high = low + 1;
    const double step = NiceStep((high - low) / ticks);
    ShowRoundTicks(axis, step);
    ShowRange(axis, std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step);
}

void ShowRange(QValueAxis* axis, double low, double high) {
    if (axis->min() != low || axis->max() != high) axis->setRange(low, high);
}

void ShowTitle(QValueAxis* axis, const QString& title) {
    if (axis->titleText() != title) axis->setTitleText(title);
}

}  // namespace chart_setup
