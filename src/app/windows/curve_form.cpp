#include "windows/curve_form.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/chart_setup.h"
#include "widgets/clamping_spin_box.h"
#include "dialogs.h"
#include "export_file.h"
#include "file_reasons.h"
#include "session/master_session.h"
#include "messages.h"
#include "modbus/live_read_rate.h"
#include "session/session_facts.h"

namespace {

struct SeriesLook {
    const char* name;  // the caption, as the main window's label says it
    int decimals;      // as the label shows the number
};
// In the order of veltro9::kQuantities, then the target.
constexpr SeriesLook kSeriesLooks[CurveForm::kSeriesCount] = {
    {QT_TRANSLATE_NOOP("CurveForm", "速度(RPM)"), 0},   {QT_TRANSLATE_NOOP("CurveForm", "电流(A)"), 2},
    {QT_TRANSLATE_NOOP("CurveForm", "负载率(%)"), 2},   {QT_TRANSLATE_NOOP("CurveForm", "母线电压(V)"), 0},
    {QT_TRANSLATE_NOOP("CurveForm", "温度(℃)"), 0},     {QT_TRANSLATE_NOOP("CurveForm", "目标速度(RPM)"), 0},
};
// Speed and its target on the left axis, the others on the right one.
constexpr bool OnSpeedAxis(size_t series) { return series == 0 || series == CurveForm::kTargetSeries; }

struct SpanChoice {
    const char* text;
    int seconds;
};
constexpr SpanChoice kSpans[] = {
    {QT_TRANSLATE_NOOP("CurveForm", "30 秒"), 30},
    {QT_TRANSLATE_NOOP("CurveForm", "2 分钟"), 120},
    {QT_TRANSLATE_NOOP("CurveForm", "10 分钟"), 600},
};

constexpr int kStartRate = 5;  // within what even 9600 baud carries
constexpr int kRefreshMs = 500;  // the chart is redrawn at most twice a second: a redraw costs more than a read
constexpr double kAxisMargin = 0.03;  // room above and below the data, before rounding
constexpr int kTicksWanted = 5;
constexpr int kTimeTicksWanted = 6;
constexpr int kScrollSteps = 60;  // the time axis's moves over one span
// Samples further apart than this many read periods have readings missing between them.
constexpr double kGapPeriods = 4;

// The samples [first, end) of one quantity as points, at most about `budget` of them: beyond it,
// the lowest and the highest value of each bucket, in time order, so no peak is lost.
QList<QPointF> SeriesPoints(const veltro9::SampleRing& ring, size_t first, size_t end, size_t quantity,
                            size_t budget) {
    QList<QPointF> points;
    const size_t count = end - first;
    const auto value = [&](size_t i) { return CurveForm::SeriesValue(ring.At(i), quantity); };
    const auto point = [&](size_t i) { return QPointF(ring.At(i).seconds, value(i)); };
    if (count <= budget) {
        points.reserve(qsizetype(count));
        for (size_t i = first; i < end; ++i) points.append(point(i));
        return points;
    }
    const size_t bucket = (count * 2 + budget - 1) / budget;
    points.reserve(qsizetype(budget + 2));
    for (size_t start = first; start < end; start += bucket) {
        size_t low = start, high = start;
        double lowValue = value(start), highValue = lowValue;
        for (size_t i = start + 1; i < std::min(start + bucket, end); ++i) {
            const double v = value(i);
            if (v < lowValue) lowValue = v, low = i;
            if (v > highValue) highValue = v, high = i;
        }
        points.append(point(std::min(low, high)));
        if (low != high) points.append(point(std::max(low, high)));
    }
    return points;
}

// The target as steps: it holds from one start command to the next, and nothing before the first.
QList<QPointF> TargetPoints(const veltro9::SampleRing& ring, size_t first, size_t end) {
    QList<QPointF> points;
    double held = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = first; i < end; ++i) {
        const veltro9::LiveSample& sample = ring.At(i);
        if (sample.target == held || (std::isnan(sample.target) && std::isnan(held))) continue;
        if (!std::isnan(held)) points.append(QPointF(sample.seconds, held));
        if (!std::isnan(sample.target)) points.append(QPointF(sample.seconds, sample.target));
        held = sample.target;
    }
    if (!std::isnan(held) && end > first) points.append(QPointF(ring.At(end - 1).seconds, held));
    return points;
}

// Inside a run of equal values only its two ends are drawn: the line between them passes through
// every sample of the run and lights the same pixels, and a quantity at rest costs two points to
// draw instead of one a sample.
void DropInnerRepeats(QList<QPointF>& points) {
    if (points.size() < 3) return;
    qsizetype kept = 1;
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const double y = points[i].y();
        if (y == points[kept - 1].y() && y == points[i + 1].y()) continue;
        points[kept++] = points[i];
    }
    points[kept++] = points.back();
    points.resize(kept);
}

// "-200" or "12.34": a value as its column shows it.
QString ValueText(double value, size_t series) {
    return std::isnan(value) ? QString() : QString::number(value, 'f', kSeriesLooks[series].decimals);
}

}  // namespace

CurveForm::CurveForm(MasterSession& session, const veltro9::RegisterImage& image, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), image_(image), dialogs_(dialogs) {
    setObjectName(QStringLiteral("CurveForm"));
    clock_.start();
    wallStartMs_ = QDateTime::currentMSecsSinceEpoch();
    readTimer_.setTimerType(Qt::PreciseTimer);
    // A child by name, so that a test driving the reads itself can hold the window's own.
    readTimer_.setParent(this);
    readTimer_.setObjectName(QStringLiteral("ReadTimer"));
    refreshTimer_.setSingleShot(true);
    BuildControls();
    BuildChart();
    ShowTexts();
    connect(&readTimer_, &QTimer::timeout, this, [this] {
        ApplyRate();  // the operator may have changed the line meanwhile
        session_.ReadLiveStatusForCurves();
    });
    connect(&refreshTimer_, &QTimer::timeout, this, &CurveForm::Refresh);
    connect(&session_, &MasterSession::LiveStatusStored, this, &CurveForm::TakeSample);
    // A reading that never came: the curves must not be drawn across it.
    connect(&session_, &MasterSession::TimedOut, this, [this] { breakPending_ = true; });
    connect(&session_, &MasterSession::PortLost, this, [this] { breakPending_ = true; });
    resize(900, 560);
}

CurveForm::~CurveForm() { StopReading(); }

void CurveForm::BuildControls() {
    // Two rows, so that nothing clips at the window's minimum width in either language.
    auto* seriesRow = new QHBoxLayout;
    auto* controls = new QHBoxLayout;
    for (size_t i = 0; i < kSeriesCount; ++i) {
        seriesBoxes_[i] = new QCheckBox(this);
        seriesBoxes_[i]->setObjectName(QStringLiteral("SeriesBox%1").arg(i));
        seriesBoxes_[i]->setChecked(true);
        connect(seriesBoxes_[i], &QCheckBox::toggled, this, [this, i](bool on) {
            series_[i]->setVisible(on);
            ShowAxisTitles();
            Refresh();
        });
        seriesRow->addWidget(seriesBoxes_[i]);
    }
    seriesRow->addStretch();
    spanLabel_ = new QLabel(this);
    spanLabel_->setObjectName(QStringLiteral("SpanLabel"));
    controls->addWidget(spanLabel_);
    spanBox_ = new QComboBox(this);
    spanBox_->setObjectName(QStringLiteral("SpanBox"));
    for (const SpanChoice& span : kSpans) spanBox_->addItem(QString(), span.seconds);
    connect(spanBox_, &QComboBox::currentIndexChanged, this, &CurveForm::Refresh);
    controls->addWidget(spanBox_);
    rateLabel_ = new QLabel(this);
    rateLabel_->setObjectName(QStringLiteral("RateLabel"));
    controls->addWidget(rateLabel_);
    rateBox_ = new ClampingSpinBox(this);
    rateBox_->setObjectName(QStringLiteral("RateBox"));
    rateBox_->setRange(veltro9::kMinLiveReadsPerSecond, veltro9::kMaxLiveReadsPerSecond);
    rateBox_->setValue(kStartRate);
    connect(rateBox_, &QSpinBox::valueChanged, this, [this] {
        rateNote_->clear();
        adapterSaid_ = false;  // the note went with the old rate: said again at the new one
        ApplyRate();
    });
    connect(rateBox_, &ClampingSpinBox::clampedToMaximum, this, [this](int asked, int maximum) {
        // A line too slow for the maximum has said its own limit already.
        if (rateBox_->value() != maximum) return;
        rateNote_->setText(tr("%1 次/秒超出最大值，已设为 %2 次/秒。").arg(asked).arg(maximum));
    });
    controls->addWidget(rateBox_);
    pauseButton_ = new QPushButton(this);
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    connect(pauseButton_, &QPushButton::clicked, this, &CurveForm::TogglePause);
    csvButton_ = new QPushButton(this);
    csvButton_->setObjectName(QStringLiteral("CsvButton"));
    connect(csvButton_, &QPushButton::clicked, this, &CurveForm::AskAndSaveCsv);
    pngButton_ = new QPushButton(this);
    pngButton_->setObjectName(QStringLiteral("PngButton"));
    connect(pngButton_, &QPushButton::clicked, this, &CurveForm::AskAndSavePng);
    controls->addStretch();
    for (QPushButton* button : {pauseButton_, csvButton_, pngButton_}) controls->addWidget(button);

    rateNote_ = new QLabel(this);
    rateNote_->setObjectName(QStringLiteral("RateNote"));
    chartView_ = new QChartView(this);
    chartView_->setObjectName(QStringLiteral("ChartView"));
    chartView_->setMinimumSize(560, 380);  // room for the axes, their titles and the legend
    chartView_->viewport()->installEventFilter(this);  // the clicks that place the cursors
    cursorReadout_ = new QLabel(this);
    cursorReadout_->setObjectName(QStringLiteral("CursorReadout"));
    cursorReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(seriesRow);
    layout->addLayout(controls);
    layout->addWidget(rateNote_);
    layout->addWidget(chartView_, 1);
    layout->addWidget(cursorReadout_);
    // The window cannot be made smaller than its controls need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The operator usually comes for the rate first.
    setFocusProxy(rateBox_);
}

void CurveForm::BuildChart() {
    chart_ = chart_setup::InstallChart(chartView_, Qt::AlignBottom, false);
    timeAxis_ = chart_setup::AddValueAxis(chart_, Qt::AlignBottom);
    speedAxis_ = chart_setup::AddValueAxis(chart_, Qt::AlignLeft);
    otherAxis_ = chart_setup::AddValueAxis(chart_, Qt::AlignRight);
    for (size_t i = 0; i < kSeriesCount; ++i) {
        series_[i] = new QLineSeries(chart_);
        chart_->addSeries(series_[i]);
        series_[i]->attachAxis(timeAxis_);
        series_[i]->attachAxis(OnSpeedAxis(i) ? speedAxis_ : otherAxis_);
    }
    QPen dashed = series_[kTargetSeries]->pen();
    dashed.setStyle(Qt::DashLine);
    dashed.setColor(Qt::black);
    series_[kTargetSeries]->setPen(dashed);
    for (QGraphicsLineItem*& line : cursorLines_) {
        line = new QGraphicsLineItem(chart_);
        line->setPen(QPen(Qt::darkGray, 0, Qt::DashDotLine));
        line->setZValue(100);
        line->hide();
    }
    FitAxes(0, 0);
}

// Every text of the window, set again when the language changes.
void CurveForm::ShowTexts() {
    setWindowTitle(tr("实时曲线"));
    for (size_t i = 0; i < kSeriesCount; ++i) {
        seriesBoxes_[i]->setText(SeriesName(i));
        series_[i]->setName(SeriesName(i));
        for (QLineSeries* line : moreSegments_[i]) line->setName(SeriesName(i));
    }
    spanLabel_->setText(tr("时间范围："));
    for (int i = 0; i < spanBox_->count(); ++i) spanBox_->setItemText(i, tr(kSpans[i].text));
    rateLabel_->setText(tr("读取频率："));
    rateBox_->setSuffix(tr(" 次/秒"));
    rateNote_->clear();  // said once, in the language of that moment
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    csvButton_->setText(tr("保存 CSV"));
    pngButton_->setText(tr("保存图片"));
    chart_setup::ShowTitle(timeAxis_, tr("时间(s)"));
    ShowAxisTitles();
    ShowCursors();
}

QString CurveForm::SeriesName(size_t series) const { return tr(kSeriesLooks[series].name); }

// Each axis names the quantities it shows now, with their units.
void CurveForm::ShowAxisTitles() {
    QStringList left, right;
    for (size_t i = 0; i < kSeriesCount; ++i)
        if (series_[i]->isVisible()) (OnSpeedAxis(i) ? left : right) << SeriesName(i);
    // A few names to a line: all in one do not fit beside the plot.
    const auto title = [](const QStringList& names, qsizetype perLine) {
        QStringList lines;
        for (qsizetype i = 0; i < names.size(); i += perLine) lines << names.mid(i, perLine).join(QStringLiteral(" / "));
        return lines.join(QStringLiteral(" /<br>"));
    };
    chart_setup::ShowTitle(speedAxis_, title(left, 1));
    chart_setup::ShowTitle(otherAxis_, title(right, 2));
}

void CurveForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) ShowTexts();
    QWidget::changeEvent(event);
}

double CurveForm::Now() const { return double(clock_.nsecsElapsed()) * 1e-9; }

double CurveForm::SpanSeconds() const { return spanBox_->currentData().toDouble(); }

void CurveForm::TakeSample() {
    if (!reading_) return;
    veltro9::LiveSample sample = veltro9::TakeSample(image_, Now());
    sample.target = target_;
    if (ring_.Size() > 0) {
        const double period = 1.0 / rateBox_->value();
        sample.breakBefore = breakPending_ || sample.seconds - ring_.Newest().seconds > kGapPeriods * period;
    }
    breakPending_ = false;
    ring_.Push(sample);
    SayWhenTheAdapterSetsThePace();
    ScheduleRefresh();
}

// Said once a reading run, beside the rate: the readings come at the adapter's pace.
void CurveForm::SayWhenTheAdapterSetsThePace() {
    if (adapterSaid_) return;
    const auto beyond = session_.AdapterLimit();
    if (!beyond) return;
    adapterSaid_ = true;
    const QString note = tr("读数受串口适配器限制而不是线路：每次往返比线路所需多 %1 ms（USB 适配器的延迟定时器，或驱动器应答慢）。")
                             .arg(double(beyond->count()) / 1000.0, 0, 'f', 1);
    rateNote_->setText(rateNote_->text().isEmpty() ? note : rateNote_->text() + QLatin1Char(' ') + note);
}

int CurveForm::ReadsPerSecond() const { return reading_ ? rateBox_->value() : 0; }

// The operator's rate, unless the line cannot carry it: then the line's limit, and a note why.
void CurveForm::ApplyRate() {
    const auto& usart = session_.Line();
    const auto format = veltro9::LineFormatForMode(int32_t(usart.LineMode())).value_or(veltro9::LineFormat{});
    const auto baud = veltro9::BaudRateForCode(usart.BaudCode);
    const int limit = veltro9::LineLiveReadLimit(baud, format);
    if (rateBox_->value() > limit) {
        const int asked = rateBox_->value();
        const QSignalBlocker quiet(rateBox_);
        rateBox_->setValue(limit);
        rateNote_->setText(baud ? tr("%1 次/秒超出波特率 %2 的能力，已限制为 %3 次/秒。").arg(asked).arg(*baud).arg(limit)
                                : tr("%1 次/秒超出未知波特率的能力，已限制为 %2 次/秒。").arg(asked).arg(limit));
    }
    const int interval = 1000 / rateBox_->value();
    if (readTimer_.interval() != interval) readTimer_.setInterval(interval);
}

void CurveForm::StartReading() {
    if (reading_ || paused_ || !isVisible()) return;
    reading_ = true;
    adapterSaid_ = false;
    ApplyRate();
    readTimer_.start();
    session_.SetCurvesReading(true);
}

void CurveForm::StopReading() {
    if (!reading_) return;
    reading_ = false;
    breakPending_ = true;
    readTimer_.stop();
    session_.SetCurvesReading(false);
}

void CurveForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    StartReading();
}

// Closing the window hides it: the reads go back to the once-a-second automatic update. A
// minimised window (a hide from the window system) goes on reading and sampling.
void CurveForm::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) StopReading();
    QWidget::hideEvent(event);
}

void CurveForm::TogglePause() {
    // The chart stops at the newest sample, even one that came since the last redraw.
    if (!paused_ && ring_.Size() > 0) viewEnd_ = ring_.Newest().seconds;
    paused_ = !paused_;
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    if (paused_)
        StopReading();
    else
        StartReading();
    Refresh();
}

// At most twice a second, and no sooner than the newest sample can move the picture by a pixel
// column: over the 10-minute span a column is most of a second, and a redraw before it changes nothing.
void CurveForm::ScheduleRefresh() {
    if (refreshTimer_.isActive()) return;
    const double columns = std::max(chart_->plotArea().width(), 1.0);
    refreshTimer_.start(std::max(kRefreshMs, int(std::ceil(SpanSeconds() * 1000 / columns))));
}

// Once the span is full the time axis moves on in steps of a sixtieth of the span, not with every
// sample: each move of an axis lays the chart out anew, which costs many times a redraw.
double CurveForm::AxisEnd() const {
    const double span = SpanSeconds();
    const double step = span / kScrollSteps;
    return std::max(span, std::ceil(viewEnd_ / step - 1e-9) * step);
}

std::pair<size_t, size_t> CurveForm::VisibleRange() const {
    const size_t first = ring_.FirstAtOrAfter(AxisEnd() - SpanSeconds());
    const size_t end = ring_.FirstAtOrAfter(std::nextafter(viewEnd_, HUGE_VAL));
    return {first, std::max(first, end)};
}

void CurveForm::Refresh() {
    if (!paused_ && ring_.Size() > 0) viewEnd_ = ring_.Newest().seconds;
    const auto [first, end] = VisibleRange();
    // No more points than the plot is pixels wide: a longer span is drawn as each column's extremes.
    const size_t budget = size_t(std::max(chart_->plotArea().width(), 200.0));
    std::vector<size_t> starts{first};
    for (size_t i = first + 1; i < end; ++i)
        if (ring_.At(i).breakBefore) starts.push_back(i);
    for (size_t i = 0; i < kSeriesCount; ++i) DrawSegments(i, starts, end, budget);
    FitAxes(first, end);
    ShowCursors();
}

// One line from each start to the next, the point budget shared by their lengths.
void CurveForm::DrawSegments(size_t series, const std::vector<size_t>& starts, size_t end, size_t budget) {
    const bool shown = series_[series]->isVisible();
    const size_t count = end - starts.front();
    for (size_t k = 0; k < starts.size(); ++k) {
        QLineSeries* line = Segment(series, k);
        line->setVisible(shown);
        if (!shown) {
            line->clear();
            continue;
        }
        const size_t segmentEnd = k + 1 < starts.size() ? starts[k + 1] : end;
        const size_t share = std::max<size_t>(2, budget * (segmentEnd - starts[k]) / std::max<size_t>(count, 1));
        QList<QPointF> points = series == kTargetSeries ? TargetPoints(ring_, starts[k], segmentEnd)
                                                        : SeriesPoints(ring_, starts[k], segmentEnd, series, share);
        DropInnerRepeats(points);
        // A line given new points is laid out and painted anew, even when they are the same.
        if (points != line->points()) line->replace(points);
    }
    // Lines left from an earlier picture with more gaps.
    for (size_t k = starts.size() - 1; k < moreSegments_[series].size(); ++k) moreSegments_[series][k]->clear();
}

QLineSeries* CurveForm::Segment(size_t series, size_t index) {
    if (index == 0) return series_[series];
    auto& more = moreSegments_[series];
    while (more.size() < index) {
        auto* line = new QLineSeries(chart_);
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(OnSpeedAxis(series) ? speedAxis_ : otherAxis_);
        line->setPen(series_[series]->pen());
        line->setName(series_[series]->name());
        for (QLegendMarker* marker : chart_->legend()->markers(line)) marker->setVisible(false);
        more.push_back(line);
    }
    return more[index - 1];
}

void CurveForm::FitAxes(size_t first, size_t end) {
    const double span = SpanSeconds();
    chart_setup::ShowRange(timeAxis_, AxisEnd() - span, AxisEnd());
    chart_setup::ShowRoundTicks(timeAxis_, chart_setup::NiceStep(span / kTimeTicksWanted));
    // Each axis over the data its visible series show, zero included: one pass over the span.
    std::array<double, kSeriesCount> low{}, high{};
    std::array<bool, kSeriesCount> shown{};
    for (size_t q = 0; q < kSeriesCount; ++q) shown[q] = series_[q]->isVisible();
    for (size_t i = first; i < end; ++i) {
        const veltro9::LiveSample& sample = ring_.At(i);
        for (size_t q = 0; q < kSeriesCount; ++q) {
            const double value = SeriesValue(sample, q);
            if (!shown[q] || std::isnan(value)) continue;
            low[q] = std::min(low[q], value);
            high[q] = std::max(high[q], value);
        }
    }
    const auto fit = [&](QValueAxis* axis, bool speedSide) {
        double axisLow = 0, axisHigh = 0;
        for (size_t q = 0; q < kSeriesCount; ++q) {
            if (OnSpeedAxis(q) != speedSide) continue;
            axisLow = std::min(axisLow, low[q]);
            axisHigh = std::max(axisHigh, high[q]);
        }
        chart_setup::ShowRoundRange(axis, axisLow, axisHigh, kTicksWanted, kAxisMargin);
    };
    fit(speedAxis_, true);
    fit(otherAxis_, false);
    const bool speedShown = series_[0]->isVisible() || series_[kTargetSeries]->isVisible();
    if (speedAxis_->isVisible() != speedShown) speedAxis_->setVisible(speedShown);
}

std::vector<veltro9::LiveSample> CurveForm::CursorSamples() const {
    std::vector<veltro9::LiveSample> samples;
    for (const double seconds : cursors_) {
        const size_t i = ring_.FirstAtOrAfter(seconds);
        if (i < ring_.Size() && ring_.At(i).seconds == seconds) samples.push_back(ring_.At(i));
    }
    return samples;
}

void CurveForm::PlaceCursor(double seconds) {
    const auto [first, end] = VisibleRange();
    if (first == end) return;
    // The visible sample nearest the click.
    size_t nearest = std::clamp(ring_.FirstAtOrAfter(seconds), first, end - 1);
    if (nearest > first && seconds - ring_.At(nearest - 1).seconds < ring_.At(nearest).seconds - seconds) --nearest;
    if (cursors_.size() >= kMaxCursors) cursors_.clear();
    cursors_.push_back(ring_.At(nearest).seconds);
    ShowCursors();
}

// "t = 12.300 s  速度(RPM) -200  …", then for two cursors "Δt = 1.200 s  Δ速度(RPM) +100  …".
QString CurveForm::CursorText() const {
    const std::vector<veltro9::LiveSample> samples = CursorSamples();
    QStringList lines;
    for (const veltro9::LiveSample& sample : samples) {
        QString line = QStringLiteral("t = %1 s").arg(sample.seconds, 0, 'f', 3);
        for (size_t q = 0; q < kSeriesCount; ++q)
            if (series_[q]->isVisible()) line += QStringLiteral("  %1 %2").arg(SeriesName(q), ValueText(SeriesValue(sample, q), q));
        lines << line;
    }
    if (samples.size() == kMaxCursors) {
        QString line = QStringLiteral("Δt = %1 s").arg(samples[1].seconds - samples[0].seconds, 0, 'f', 3);
        for (size_t q = 0; q < kSeriesCount; ++q) {
            if (!series_[q]->isVisible()) continue;
            const double difference = SeriesValue(samples[1], q) - SeriesValue(samples[0], q);
            QString text = ValueText(difference, q);
            if (difference >= 0) text.prepend(QLatin1Char('+'));
            line += QStringLiteral("  Δ%1 %2").arg(SeriesName(q), std::isnan(difference) ? QString() : text);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void CurveForm::ShowCursors() {
    const std::vector<veltro9::LiveSample> samples = CursorSamples();
    const QRectF plot = chart_->plotArea();
    for (size_t c = 0; c < kMaxCursors; ++c) {
        const bool shown = c < samples.size() && samples[c].seconds >= timeAxis_->min() &&
                           samples[c].seconds <= timeAxis_->max();
        cursorLines_[c]->setVisible(shown);
        if (!shown) continue;
        const double x = chart_->mapToPosition(QPointF(samples[c].seconds, 0), series_[0]).x();
        cursorLines_[c]->setLine(x, plot.top(), x, plot.bottom());
    }
    cursorReadout_->setText(samples.empty() ? tr("单击曲线放置光标，再次单击放置第二个光标。") : CursorText());
}

bool CurveForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartView_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        const QPointF inChart = chart_->mapFromScene(chartView_->mapToScene(click->position().toPoint()));
        if (click->button() == Qt::LeftButton && chart_->plotArea().contains(inChart))
            PlaceCursor(chart_->mapToValue(inChart, series_[0]).x());
    }
    return QWidget::eventFilter(watched, event);
}

void CurveForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ScheduleRefresh();  // the number of points follows the plot's width
}

// "实时曲线，2026-12-17T08:51:02.123+01:00，端口 /dev/pts/3，9600 8N1，设备地址 1，设备 ID 9，固件 V1.02，程序版本 2.33"
QString CurveForm::FileHeader() const {
    return tr("实时曲线，%1，%2")
        .arg(IsoLocalTime(QDateTime::currentDateTime()),
             describeSession_ ? describeSession_() : ProgramVersionText());
}

bool CurveForm::SaveCsv(const QString& path) {
    const auto [first, end] = VisibleRange();
    // The header is one field: a comma in a port's name must not split it.
    QString text = QLatin1Char('"') + FileHeader().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QStringLiteral("\"\n") + tr("时间(s)") + QLatin1Char(',') + tr("时刻");
    for (size_t q = 0; q < kSeriesCount; ++q)
        if (series_[q]->isVisible()) text += ',' + SeriesName(q);
    text += '\n';
    for (size_t i = first; i < end; ++i) {
        const veltro9::LiveSample& sample = ring_.At(i);
        // A row without a time or values: spreadsheet charts leave a gap there too.
        if (i > first && sample.breakBefore) {
            text += QLatin1Char(',') + tr("无数据 %1 秒").arg(sample.seconds - ring_.At(i - 1).seconds, 0, 'f', 3);
            for (size_t q = 0; q < kSeriesCount; ++q)
                if (series_[q]->isVisible()) text += QLatin1Char(',');
            text += '\n';
        }
        const auto wall = QDateTime::fromMSecsSinceEpoch(wallStartMs_ + qint64(std::llround(sample.seconds * 1000)));
        text += QString::number(sample.seconds, 'f', 3) + QLatin1Char(',') + IsoLocalTime(wall);
        for (size_t q = 0; q < kSeriesCount; ++q)
            if (series_[q]->isVisible()) text += ',' + ValueText(SeriesValue(sample, q), q);
        text += '\n';
    }
    // With the byte order mark, spreadsheet programs read the Chinese headers as UTF-8.
    return Export(path, "\xEF\xBB\xBF" + text.toUtf8());
}

bool CurveForm::SavePng(const QString& path) {
    // The chart under a title line that says when and where it was taken.
    const QImage chart = chartView_->grab().toImage();
    const QString title = FileHeader();
    const QFontMetrics metrics(font());
    const int titleHeight = metrics.height() * 2;
    QImage image(std::max(chart.width(), metrics.horizontalAdvance(title) + metrics.height()),
                 chart.height() + titleHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, image.width(), titleHeight), Qt::AlignCenter, title);
        painter.drawImage(0, titleHeight, chart);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        ReportUnwritable(path, FileReasonText(writer.errorString().toStdString()));
        return false;
    }
    return Export(path, png);
}

bool CurveForm::Export(const QString& path, const QByteArray& bytes) {
    const std::optional<QString> refused = WriteExportFile(path, bytes);
    if (refused) ReportUnwritable(path, *refused);
    return !refused;
}

void CurveForm::ReportUnwritable(const QString& path, const QString& reason) {
    dialogs_.MessageBox(FileNotWrittenText(path, reason), MessageText(Msg::CaptionWarning));
}

void CurveForm::AskAndSaveCsv() {
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.csv"), tr("CSV 文件 (*.csv)"), tr("保存曲线数据"))) SaveCsv(*path);
}

void CurveForm::AskAndSavePng() {
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.png"), tr("PNG 图片 (*.png)"), tr("保存曲线图片"))) SavePng(*path);
}
