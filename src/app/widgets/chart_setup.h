#pragma once
// The charts of "实时曲线" and "调试助手" are set up here, the same way. An axis is touched only
// when what it shows changes: any change of range, ticks, format or title lays the whole chart
// out again (every label and title measured and set anew), which costs more than the drawing.

#include <Qt>

class QChart;
class QChartView;
class QString;
class QValueAxis;

namespace chart_setup {

// A new chart shown by `view` in place of the view's own empty one, its legend at `legend`.
QChart* InstallChart(QChartView* view, Qt::Alignment legend, bool antialiased);
// A change inside the plot (new points of a line) is repainted within the plot alone, for the
// view would also repaint each axis label and grid line that a line's rectangle touches at the
// plot's edges; every other change as the view repaints it.
void RepaintPlotChangesWithinThePlot(QChartView* view);
// A value axis of `chart` on `side`.
QValueAxis* AddValueAxis(QChart* chart, Qt::Alignment side);

// The round step nearest `raw`: 1, 2, 2.5 or 5 times a power of ten.
double NiceStep(double raw);
// The decimals a tick label needs to show `step` exactly (2.5 needs one).
int StepDecimals(double step);

// Ticks every `step` from zero, labelled with the decimals the step needs.
void ShowRoundTicks(QValueAxis* axis, double step);
// An axis over [low, high] with zero always in it (unless `fromZero` is false: a small step's
// speeds far from zero), `margin` (a share of the extent) above and below the data, its ends and
// about `ticks` ticks on round values.
void ShowRoundRange(QValueAxis* axis, double low, double high, int ticks, double margin, bool fromZero = true);
void ShowRange(QValueAxis* axis, double low, double high);
void ShowTitle(QValueAxis* axis, const QString& title);

}  // namespace chart_setup
