/*
 * Plots the live quantities over time and saves the visible stretch as CSV or PNG. While the
 * window is shown and not paused, a timer asks the session for reads; each stored status comes
 * back as a signal and becomes one sample in the ring. Samples only schedule a redraw, which picks
 * the range ending at viewEnd_, thins it to the chart's width and fits the axes. Pausing freezes
 * viewEnd_, and both the drawing and the CSV take their range from it. The session is told when
 * these reads start and stop, so each start needs its matching stop.
 */
#include "curve_form.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImageWriter>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "master_session.h"
#include "messages.h"
#include "modbus/live_read_rate.h"

namespace {

using veltro9::kQuantityCount;

// The name stays untranslated here and goes through tr() at each use, so a language change reaches
// it. The decimals are applied to the numbers in the CSV.
struct SeriesLook {
    const char* name;  // the caption, as the main window's label says it
    int decimals;      // as the label shows the number
};
// In the order of veltro9::kQuantities.
constexpr SeriesLook kSeriesLooks[kQuantityCount] = {
    {QT_TRANSLATE_NOOP("CurveForm", "速度(RPM)"), 0}, {QT_TRANSLATE_NOOP("CurveForm", "电流(A)"), 2},
    {QT_TRANSLATE_NOOP("CurveForm", "负载率(%)"), 2}, {QT_TRANSLATE_NOOP("CurveForm", "母线电压(V)"), 0},
    {QT_TRANSLATE_NOOP("CurveForm", "温度(℃)"), 0},
};

// The seconds travel as the combo box item's data, while ShowTexts sets the texts by index, so the
// box must keep this order.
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
constexpr int kPointsPerPixel = 2;  // a longer span is drawn as the extremes of each column
// Share of the value spread added above and below the curves.
constexpr double kAxisMargin = 0.05;

// The samples [first, end) of one quantity as points, at most about `budget` of them: beyond it,
// the lowest and the highest value of each bucket, in time order, so no peak is lost.
QList<QPointF> SeriesPoints(const veltro9::SampleRing& ring, size_t first, size_t end, size_t quantity,
                            size_t budget) {
    QList<QPointF> points;
    // Needs end >= first, or the unsigned difference wraps; VisibleRange guarantees it.
    const size_t count = end - first;
    const auto point = [&](size_t i) { return QPointF(ring.At(i).seconds, ring.At(i).values[quantity]); };
    if (count <= budget) {
        points.reserve(qsizetype(count));
        for (size_t i = first; i < end; ++i) points.append(point(i));
        return points;
    }
    // Each bucket gives up to two points, so its size is twice count / budget, rounded up. With
    // 3000 samples and a budget of 900 it is 7, which makes 429 buckets and at most 858 points.
    const size_t bucket = (count * 2 + budget - 1) / budget;
    points.reserve(qsizetype(budget + 2));
    for (size_t start = first; start < end; start += bucket) {
        // The strict comparisons below keep the first of equal values, so a flat bucket ends with
        // low == high and gives a single point.
        size_t low = start, high = start;
        for (size_t i = start; i < std::min(start + bucket, end); ++i) {
            if (ring.At(i).values[quantity] < ring.At(low).values[quantity]) low = i;
            if (ring.At(i).values[quantity] > ring.At(high).values[quantity]) high = i;
        }
        // The earlier sample goes first whether it is the lowest or the highest, so the line never
        // runs backwards in time.
        points.append(point(std::min(low, high)));
        if (low != high) points.append(point(std::max(low, high)));
    }
    return points;
}

}  // namespace

CurveForm::CurveForm(MasterSession& session, const veltro9::RegisterImage& image, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), image_(image), dialogs_(dialogs) {
    setObjectName(QStringLiteral("CurveForm"));
    clock_.start();
    readTimer_.setTimerType(Qt::PreciseTimer);
    // A child by name, so that a test driving the reads itself can hold the window's own.
    readTimer_.setParent(this);
    readTimer_.setObjectName(QStringLiteral("ReadTimer"));
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    // BuildChart uses the chart view made here, and ShowTexts writes to the widgets, series and
    // axes of both, so the three calls keep this order.
    BuildControls();
    BuildChart();
    ShowTexts();
    connect(&readTimer_, &QTimer::timeout, this, [this] {
        ApplyRate();  // the operator may have changed the line meanwhile
        session_.ReadLiveStatusForCurves();
    });
    connect(&refreshTimer_, &QTimer::timeout, this, &CurveForm::Refresh);
    // Samples follow the stored status, not the read timer: a tick whose read brings no such
    // signal adds no point.
    connect(&session_, &MasterSession::LiveStatusStored, this, &CurveForm::TakeSample);
    resize(900, 560);
}

// Takes the session out of curve reading if the window is destroyed while still reading.
CurveForm::~CurveForm() { StopReading(); }

void CurveForm::BuildControls() {
    auto* controls = new QHBoxLayout;
    for (size_t i = 0; i < kQuantityCount; ++i) {
        seriesBoxes_[i] = new QCheckBox(this);
        seriesBoxes_[i]->setObjectName(QStringLiteral("SeriesBox%1").arg(i));
        // Checked before the connection is made, because the slot uses series_[i], which
        // BuildChart creates only later.
        seriesBoxes_[i]->setChecked(true);
        connect(seriesBoxes_[i], &QCheckBox::toggled, this, [this, i](bool on) {
            series_[i]->setVisible(on);
            Refresh();
        });
        controls->addWidget(seriesBoxes_[i]);
    }
    controls->addStretch();
    spanLabel_ = new QLabel(this);
    spanLabel_->setObjectName(QStringLiteral("SpanLabel"));
    controls->addWidget(spanLabel_);
    spanBox_ = new QComboBox(this);
    spanBox_->setObjectName(QStringLiteral("SpanBox"));
    // The first item added changes the current index, so the items go in before the connection;
    // otherwise Refresh would run without a chart.
    for (const SpanChoice& span : kSpans) spanBox_->addItem(QString(), span.seconds);
    connect(spanBox_, &QComboBox::currentIndexChanged, this, &CurveForm::Refresh);
    controls->addWidget(spanBox_);
    rateLabel_ = new QLabel(this);
    rateLabel_->setObjectName(QStringLiteral("RateLabel"));
    controls->addWidget(rateLabel_);
    rateBox_ = new QSpinBox(this);
    rateBox_->setObjectName(QStringLiteral("RateBox"));
    // ApplyRate divides by the box's value, so the lower bound must stay above zero.
    rateBox_->setRange(veltro9::kMinLiveReadsPerSecond, veltro9::kMaxLiveReadsPerSecond);
    rateBox_->setValue(kStartRate);
    connect(rateBox_, &QSpinBox::valueChanged, this, [this] {
        // A new choice makes the old note obsolete; ApplyRate writes another if this rate is too
        // high as well.
        rateNote_->clear();
        ApplyRate();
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
    for (QPushButton* button : {pauseButton_, csvButton_, pngButton_}) controls->addWidget(button);

    rateNote_ = new QLabel(this);
    rateNote_->setObjectName(QStringLiteral("RateNote"));
    chartView_ = new QChartView(this);
    chartView_->setObjectName(QStringLiteral("ChartView"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(rateNote_);
    layout->addWidget(chartView_, 1);
    // The operator usually comes for the rate first.
    setFocusProxy(rateBox_);
}

void CurveForm::BuildChart() {
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QValueAxis(chart_);
    speedAxis_ = new QValueAxis(chart_);
    otherAxis_ = new QValueAxis(chart_);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(speedAxis_, Qt::AlignLeft);
    chart_->addAxis(otherAxis_, Qt::AlignRight);
    // A series must belong to the chart before it can be attached to an axis. Quantity 0, the
    // speed, has the left axis to itself and the others share the right one.
    for (size_t i = 0; i < kQuantityCount; ++i) {
        series_[i] = new QLineSeries(chart_);
        chart_->addSeries(series_[i]);
        series_[i]->attachAxis(timeAxis_);
        series_[i]->attachAxis(i == 0 ? speedAxis_ : otherAxis_);
    }
    QChart* defaultChart = chartView_->chart();
    chartView_->setChart(chart_);
    // The view releases its own empty chart without deleting it.
    delete defaultChart;
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    // With an empty range both value axes take their default, 0 to 1 plus a margin of 1 at each
    // end.
    FitAxes(0, 0);
}

// Every text of the window, set again when the language changes.
void CurveForm::ShowTexts() {
    setWindowTitle(tr("实时曲线"));
    for (size_t i = 0; i < kQuantityCount; ++i) {
        seriesBoxes_[i]->setText(tr(kSeriesLooks[i].name));
        series_[i]->setName(tr(kSeriesLooks[i].name));
    }
    spanLabel_->setText(tr("时间范围："));
    // Only the text changes; the selected item and its seconds stay, so the visible span is not
    // disturbed.
    for (int i = 0; i < spanBox_->count(); ++i) spanBox_->setItemText(i, tr(kSpans[i].text));
    rateLabel_->setText(tr("读取频率："));
    rateBox_->setSuffix(tr(" 次/秒"));
    rateNote_->clear();  // said once, in the language of that moment
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    csvButton_->setText(tr("保存 CSV"));
    pngButton_->setText(tr("保存图片"));
    timeAxis_->setTitleText(tr("时间(s)"));
    speedAxis_->setTitleText(tr(kSeriesLooks[0].name));
}

void CurveForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) ShowTexts();
    QWidget::changeEvent(event);
}

// Seconds since the window was constructed, not the time of day. The clock runs on through a
// pause, so the pause shows as a gap in sample times.
double CurveForm::Now() const { return double(clock_.nsecsElapsed()) * 1e-9; }

double CurveForm::SpanSeconds() const { return spanBox_->currentData().toDouble(); }

void CurveForm::TakeSample() {
    // A status stored while the window is paused or hidden is not recorded.
    if (!reading_) return;
    ring_.Push(veltro9::TakeSample(image_, Now()));
    ScheduleRefresh();
}

int CurveForm::ReadsPerSecond() const { return reading_ ? rateBox_->value() : 0; }

// The operator's rate, unless the line cannot carry it: then the line's limit, and a note why.
void CurveForm::ApplyRate() {
    const auto& usart = session_.Line();
    // An unknown line mode counts as the default format. An unknown baud code stays empty and is
    // passed on as such, which also selects the second wording of the note.
    const auto format = veltro9::LineFormatForMode(int32_t(usart.LineMode())).value_or(veltro9::LineFormat{});
    const auto baud = veltro9::BaudRateForCode(usart.BaudCode);
    const int limit = veltro9::LineLiveReadLimit(baud, format);
    if (rateBox_->value() > limit) {
        const int asked = rateBox_->value();
        // Without the blocker, setValue would run the valueChanged slot, which clears the note and
        // enters ApplyRate again. The lowered rate stays in the box even if the line becomes
        // faster later.
        const QSignalBlocker quiet(rateBox_);
        rateBox_->setValue(limit);
        rateNote_->setText(baud ? tr("%1 次/秒超出波特率 %2 的能力，已限制为 %3 次/秒。").arg(asked).arg(*baud).arg(limit)
                                : tr("%1 次/秒超出未知波特率的能力，已限制为 %2 次/秒。").arg(asked).arg(limit));
    }
    // Whole milliseconds, rounded down: 5 reads a second give 200 ms, 30 give 33 ms.
    const int interval = 1000 / rateBox_->value();
    // Setting the interval of a running timer restarts it, so an unchanged rate leaves it alone;
    // this method runs on every tick.
    if (readTimer_.interval() != interval) readTimer_.setInterval(interval);
}

void CurveForm::StartReading() {
    // Called on show and on resume, so it checks everything itself: a window paused, hidden and
    // shown again stays paused, and restoring a minimised one does not start a second time.
    if (reading_ || paused_ || !isVisible()) return;
    reading_ = true;
    ApplyRate();
    readTimer_.start();
    session_.SetCurvesReading(true);
}

void CurveForm::StopReading() {
    // Pausing, hiding and destruction can follow one another; the session is told only for the
    // first.
    if (!reading_) return;
    reading_ = false;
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
    // Flipped before the calls below, because StartReading refuses while paused_ is set.
    paused_ = !paused_;
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    if (paused_)
        StopReading();
    else
        StartReading();
    Refresh();
}

void CurveForm::ScheduleRefresh() {
    // A pending redraw is not restarted. At 5 reads a second a sample comes every 200 ms, and
    // restarting the 500 ms timer each time would put the redraw off for as long as samples
    // arrive.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
}

std::pair<size_t, size_t> CurveForm::VisibleRange() const {
    const size_t first = ring_.FirstAtOrAfter(viewEnd_ - SpanSeconds());
    // The next double above viewEnd_ makes the end inclusive: with viewEnd_ at 100 and a span of
    // 30, samples from 70 up to and including 100 are taken.
    const size_t end = ring_.FirstAtOrAfter(std::nextafter(viewEnd_, HUGE_VAL));
    return {first, std::max(first, end)};
}

void CurveForm::Refresh() {
    // While paused viewEnd_ stays put, so changing the span or the shown series redraws around the
    // same moment.
    if (!paused_ && ring_.Size() > 0) viewEnd_ = ring_.Newest().seconds;
    const auto [first, end] = VisibleRange();
    // A plot area narrower than 200 pixels, as before the first layout, counts as 200, so the
    // budget is at least 400 and never zero.
    const size_t budget = size_t(std::max(chart_->plotArea().width(), 200.0)) * kPointsPerPixel;
    for (size_t i = 0; i < kQuantityCount; ++i)
        series_[i]->replace(series_[i]->isVisible() ? SeriesPoints(ring_, first, end, i, budget) : QList<QPointF>{});
    FitAxes(first, end);
}

void CurveForm::FitAxes(size_t first, size_t end) {
    // Until a full span has passed the axis stays at 0 to the span: viewEnd_ 10 with a span of 30
    // shows 0 to 30, viewEnd_ 100 shows 70 to 100.
    timeAxis_->setRange(std::max(0.0, viewEnd_ - SpanSeconds()), std::max(viewEnd_, SpanSeconds()));
    const auto fit = [&](QValueAxis* axis, size_t from, size_t to) {
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (size_t q = from; q < to; ++q) {
            // Hidden series do not stretch the axis for those still shown.
            if (!series_[q]->isVisible()) continue;
            for (size_t i = first; i < end; ++i) {
                low = std::min(low, ring_.At(i).values[q]);
                high = std::max(high, ring_.At(i).values[q]);
            }
        }
        // Still inverted means that no visible series has a sample in the range.
        if (low > high) low = 0, high = 1;
        // At least 1 on each side keeps a flat line off the borders and the range from being
        // empty: a constant 1500 gives 1499 to 1501, a spread of 200 gets a margin of 10.
        const double margin = std::max((high - low) * kAxisMargin, 1.0);
        axis->setRange(low - margin, high + margin);
        axis->applyNiceNumbers();  // round tick values
    };
    fit(speedAxis_, 0, 1);
    fit(otherAxis_, 1, kQuantityCount);
    speedAxis_->setVisible(series_[0]->isVisible());
}

// Writes every sample of the visible range, not the thinned points. Header and rows skip hidden
// series by the same test, so the columns line up.
bool CurveForm::SaveCsv(const QString& path) {
    const auto [first, end] = VisibleRange();
    QString text = tr("时间(s)");
    for (size_t q = 0; q < kQuantityCount; ++q)
        if (series_[q]->isVisible()) text += ',' + tr(kSeriesLooks[q].name);
    text += '\n';
    for (size_t i = first; i < end; ++i) {
        const veltro9::LiveSample& sample = ring_.At(i);
        // QString::number writes a decimal point in any locale, so a number cannot bring in an
        // extra comma.
        text += QString::number(sample.seconds, 'f', 3);
        for (size_t q = 0; q < kQuantityCount; ++q)
            if (series_[q]->isVisible()) text += ',' + QString::number(sample.values[q], 'f', kSeriesLooks[q].decimals);
        text += '\n';
    }
    QSaveFile file(path);
    // With the byte order mark, spreadsheet programs read the Chinese headers as UTF-8.
    const QByteArray bytes = "\xEF\xBB\xBF" + text.toUtf8();
    // QSaveFile replaces the target only on commit, so a failed open or a short write leaves an
    // existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ReportUnwritable(path, file.errorString());
        return false;
    }
    return true;
}

bool CurveForm::SavePng(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ReportUnwritable(path, file.errorString());
        return false;
    }
    // The format is named outright, so the content is PNG whatever extension the operator typed.
    QImageWriter writer(&file, "png");
    // Grabs the view at its present size on screen. Returning before commit discards the partly
    // written file.
    if (!writer.write(chartView_->grab().toImage())) {
        ReportUnwritable(path, writer.errorString());
        return false;
    }
    if (!file.commit()) {
        ReportUnwritable(path, file.errorString());
        return false;
    }
    return true;
}

void CurveForm::ReportUnwritable(const QString& path, const QString& reason) {
    dialogs_.MessageBox(tr("无法写入文件“%1”：%2").arg(path, reason),
                                   MessageText(Msg::CaptionWarning));
}

void CurveForm::AskAndSaveCsv() {
    // A cancelled dialog gives no path and nothing happens. The result of SaveCsv can be ignored
    // because it has already reported a failure.
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.csv"), tr("CSV 文件 (*.csv)"))) SaveCsv(*path);
}

void CurveForm::AskAndSavePng() {
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.png"), tr("PNG 图片 (*.png)"))) SavePng(*path);
}
