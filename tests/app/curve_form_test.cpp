// "实时曲线" without a driver: every live-status reply becomes one sample of the shown numbers,
// the CSV holds the visible samples of the checked series, an unwritable path is reported and
// changes nothing, and a rate the line cannot carry is limited and said so.

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <functional>
#include <QRegularExpression>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <set>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <sys/stat.h>

#include "windows/curve_form.h"
#include "windows/tuning_assistant.h"
#include "qstring_printer.h"
#include "window_probe.h"

namespace {

using veltro9::testing::ReadReply;
using veltro9::testing::WithCrc;
using Bytes = std::vector<uint8_t>;

// Speed -200, 12.34 A, load -100.00 %, 36 V, 65531 ℃ (R23 is unsigned).
const std::vector<uint16_t> kLive = {1234, 0xFFFF, 0xFF38, 3, 3300, 120, 0, 2, 1, 0, 1, 25, 0xFC18, 1000, 36, 0xFFFB};

// The live status with another speed (R2 and R3, high word first).
std::vector<uint16_t> WithSpeed(int speed) {
    std::vector<uint16_t> reply = kLive;
    reply[1] = uint16_t(uint32_t(speed) >> 16);
    reply[2] = uint16_t(uint32_t(speed) & 0xFFFF);
    return reply;
}

class Curves : public veltro9::testing::WindowWithOpenPort {
protected:
    void SetUp() override {
        WindowWithOpenPort::SetUp();
        form.findChild<QAction*>("LiveCurves1")->trigger();
        curves = form.Curves();
        ASSERT_NE(curves, nullptr);
        ASSERT_TRUE(curves->isVisible());
    }

    // A read answered and processed, as the UI thread would. The window's own timed reads are held
    // meanwhile: on a slow machine one would go out between the test's reads and never be answered.
    void Answer(Tmainform::Handler read, const std::vector<uint16_t>& registers) {
        // The timer is not started again here, so after the first Answer the only samples are
        // those the test asks for, unless the window restarts it.
        if (auto* timer = curves->findChild<QTimer*>(QStringLiteral("ReadTimer"))) timer->stop();
        // The gate must be free before the handler runs, or its read would not leave and the reply
        // would have no request to answer. A failed assertion returns from this helper only, which
        // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(objects.communication.Check() == veltro9::COMMUNICATION::Gate::Free);
        Run(read);
        Arrive(ReadReply(registers));
        Process();
    }

    // Looks a control up by object name and type. Both must match, since findChild gives nullptr
    // otherwise and the callers use the result directly.
    template <typename T>
    T* Child(const char* name) {
        return curves->findChild<T*>(QString::fromLatin1(name));
    }

    // A file that cannot be opened yields a marker text instead of empty bytes, so it cannot be
    // mistaken for an empty export.
    QByteArray ReadFileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    CurveForm* curves = nullptr;
    // Each test gets its own fixture object and so its own empty folder, which is removed with it.
    // The unwritable cases depend on this when they compare the whole folder listing.
    QTemporaryDir folder;
};

TEST_F(Curves, EachLiveStatusReplyIsOneSampleAndOtherRepliesNone) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    ASSERT_EQ(curves->Samples().Size(), 1u);
    const auto& values = curves->Samples().Newest().values;
    EXPECT_EQ(values[0], -200);
    EXPECT_EQ(values[3], 36);
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button7Click, {9, 0x0196, 3000}));
    EXPECT_EQ(curves->Samples().Size(), 1u) << "the device information is no live state";
    EXPECT_EQ(form.findChild<QLabel*>("Label34")->text(), "-200") << "the main window shows the reply as before";
}

TEST_F(Curves, CsvHoldsTheVisibleSamplesOfTheCheckedSeries) {
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    // The boxes count from 0 in the order of the sample values, so box 1 is the current, next
    // after the speed.
    Child<QCheckBox>("SeriesBox1")->setChecked(false);  // no current column
    // A paused window takes no more samples, so the range read after the export is still the range
    // that was exported.
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    ASSERT_TRUE(curves->Paused());
    const QString path = folder.filePath("curves.csv");
    // The answer has to be waiting before the click, because the click is handled at once and asks
    // for the file name before it returns.
    dialogs.AnswerFileDialog(path);
    QTest::mouseClick(Child<QPushButton>("CsvButton"), Qt::LeftButton);

    // The range is half open: end is one past the last visible sample, so three samples give end -
    // first = 3.
    const auto [first, end] = curves->VisibleRange();
    ASSERT_EQ(end - first, 3u);
    // UTF-8 with its byte order mark, for the spreadsheet programs; a header line that says where
    // and when, the column names, then each sample with its local wall-clock time.
    const QByteArray bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = text.split('\n');
    // One line of context, one of column names, three samples, and the empty piece that split
    // leaves after the final newline.
    ASSERT_EQ(lines.size(), 6) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\"实时曲线，\\d{4}-\\d\\d-\\d\\dT[0-9:.]{12}[+-]\\d\\d:\\d\\d，"
                                                  "端口 ttyUSB1，9600 8N1，设备地址 1，程序版本 " VELTRO9_VERSION "\"$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // The current column is gone because its box is off, while the target column stays although no
    // target was sent: its box is still checked.
    EXPECT_EQ(lines[1], "时间(s),时刻,速度(RPM),负载率(%),母线电压(V),温度(℃),目标速度(RPM)");
    QDateTime firstWall;
    for (size_t i = first; i < end; ++i) {
        const QStringList fields = lines[int(i - first) + 2].split(',');
        ASSERT_EQ(fields.size(), 7) << lines[int(i - first) + 2].toStdString();
        const double seconds = curves->Samples().At(i).seconds;
        EXPECT_EQ(fields[0], QString::number(seconds, 'f', 3));
        const QDateTime wall = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
        ASSERT_TRUE(wall.isValid()) << fields[1].toStdString();
        if (i == first) firstWall = wall;
        // Only the spacing between rows is compared, because the seconds and the wall clock start
        // from different zeros. The tolerance of 1 ms covers the rounding of the written times.
        const double apart = (seconds - curves->Samples().At(first).seconds) * 1000;
        EXPECT_NEAR(double(firstWall.msecsTo(wall)), apart, 1.0) << "the wall clock goes with the seconds";
        EXPECT_EQ(fields.mid(2), (QStringList{"-200", "-100.00", "36", "65531", ""})) << "no target sent";
    }
    EXPECT_EQ(lines[5], "");
    EXPECT_TRUE(Messages().empty());
    const auto questions = dialogs.TakenFileQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].defaultExtension, "*.csv");
}

// The target a start command sent is its own series from the next sample on, and the cursors read
// the samples they stand on.
TEST_F(Curves, TargetSeriesAndCursorReadingsAreTheSamples) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    form.findChild<QLineEdit*>("Edit3")->setText("350");
    if (auto* timer = curves->findChild<QTimer*>(QStringLiteral("ReadTimer"))) timer->stop();
    Run(&Tmainform::Button1Click);
    Arrive(veltro9::testing::ReadReply({5}));  // the driver's link-loss stop, read before the first start
    Process();
    Arrive(WithCrc({0x01, 0x10, 0x00, 0x21, 0x00, 0x02}));
    Process();
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    std::vector<uint16_t> faster = kLive;
    faster[1] = 0;  // speed +300
    faster[2] = 300;
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, faster));
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);  // redraws now

    const auto& ring = curves->Samples();
    ASSERT_EQ(ring.Size(), 3u);
    EXPECT_TRUE(std::isnan(ring.At(0).target)) << "nothing was sent before the first sample";
    EXPECT_EQ(ring.At(1).target, 350);
    EXPECT_EQ(ring.At(2).target, 350);
    auto* chart = Child<QChartView>("ChartView")->chart();
    auto* target = qobject_cast<QLineSeries*>(chart->series().at(int(CurveForm::kTargetSeries)));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name(), "目标速度(RPM)");
    EXPECT_EQ(target->points(), (QList<QPointF>{{ring.At(1).seconds, 350}, {ring.At(2).seconds, 350}}));

    // A click a little after the second sample reads it; a second click near the third adds the differences.
    // "A little" is a quarter of the way to the third: samples answered at once lie well under a
    // millisecond apart.
    curves->PlaceCursor(ring.At(1).seconds + (ring.At(2).seconds - ring.At(1).seconds) / 4);
    curves->PlaceCursor(ring.At(2).seconds + 5);
    const auto cursors = curves->CursorSamples();
    ASSERT_EQ(cursors.size(), 2u);
    EXPECT_EQ(cursors[0].seconds, ring.At(1).seconds);
    EXPECT_EQ(cursors[1].seconds, ring.At(2).seconds);
    const QStringList readout = curves->CursorText().split('\n');
    ASSERT_EQ(readout.size(), 3);
    EXPECT_EQ(readout[0], QStringLiteral("t = %1 s  速度(RPM) -200  电流(A) 12.34  负载率(%) -100.00  母线电压(V) 36  "
                                         "温度(℃) 65531  目标速度(RPM) 350")
                              .arg(ring.At(1).seconds, 0, 'f', 3));
    EXPECT_TRUE(readout[1].contains("速度(RPM) 300  ")) << readout[1].toStdString();
    EXPECT_EQ(readout[2], QStringLiteral("Δt = %1 s  Δ速度(RPM) +500  Δ电流(A) +0.00  Δ负载率(%) +0.00  Δ母线电压(V) +0  "
                                         "Δ温度(℃) +0  Δ目标速度(RPM) +0")
                              .arg(ring.At(2).seconds - ring.At(1).seconds, 0, 'f', 3));
    EXPECT_EQ(Child<QLabel>("CursorReadout")->text(), curves->CursorText());
    curves->PlaceCursor(ring.At(0).seconds);
    ASSERT_EQ(curves->CursorSamples().size(), 1u) << "a third click starts again";
    EXPECT_TRUE(curves->CursorText().endsWith("目标速度(RPM) ")) << "no target yet";
}

// The chart's lines of one series, first the one with the legend entry, in time order.
std::vector<QLineSeries*> LinesNamed(QChart* chart, const QString& name) {
    std::vector<QLineSeries*> lines;
    for (QAbstractSeries* series : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(series); line && line->name() == name && line->count() > 0)
            lines.push_back(line);
    return lines;
}

struct GapCase {
    const char* name;
    std::function<void(Tmainform&, CurveForm*&)> between;  // what happens between the 2nd and 3rd reading
};
void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }

class Gap : public Curves, public ::testing::WithParamInterface<GapCase> {};

// Readings that never came are no line on the chart and a row without values in the CSV.
TEST_P(Gap, BreaksEverySeriesAndIsMarkedInTheCsv) {
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    GetParam().between(form, curves);
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);  // redraws now

    const auto& ring = curves->Samples();
    ASSERT_EQ(ring.Size(), 4u);
    EXPECT_TRUE(ring.At(2).breakBefore);
    EXPECT_FALSE(ring.At(1).breakBefore || ring.At(3).breakBefore);
    auto* chart = Child<QChartView>("ChartView")->chart();
    const auto speed = LinesNamed(chart, QStringLiteral("速度(RPM)"));
    ASSERT_EQ(speed.size(), 2u);
    EXPECT_EQ(speed[0]->points(), (QList<QPointF>{{ring.At(0).seconds, -200}, {ring.At(1).seconds, -200}}));
    EXPECT_EQ(speed[1]->points(), (QList<QPointF>{{ring.At(2).seconds, -200}, {ring.At(3).seconds, -200}}));
    EXPECT_EQ(speed[1]->pen(), speed[0]->pen()) << "one series, one look";
    for (QLegendMarker* marker : chart->legend()->markers(speed[1])) EXPECT_FALSE(marker->isVisible());

    const QString path = folder.filePath("gap.csv");
    dialogs.AnswerFileDialog(path);
    QTest::mouseClick(Child<QPushButton>("CsvButton"), Qt::LeftButton);
    const QStringList lines = QString::fromUtf8(ReadFileBytes(path).mid(3)).split('\n');
    ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[4], QStringLiteral(",无数据 %1 秒,,,,,,")
                            .arg(ring.At(2).seconds - ring.At(1).seconds, 0, 'f', 3));
    EXPECT_TRUE(lines[5].startsWith(QString::number(ring.At(2).seconds, 'f', 3) + ','));
}

const GapCase kGaps[] = {
    {"WindowClosedAndOpenedAgain",
     [](Tmainform& form, CurveForm*& curves) {
         curves->close();
         form.findChild<QAction*>("LiveCurves1")->trigger();
     }},
    {"ReadingTimedOut", [](Tmainform& form, CurveForm*&) { emit form.Session().TimedOut(false); }},
};
INSTANTIATE_TEST_SUITE_P(Curves, Gap, ::testing::ValuesIn(kGaps),
                         [](const auto& info) { return std::string(info.param.name); });

// After a stop the speed's target is rest, not the last start's target.
TEST_F(Curves, TargetFollowsAStop) {
    form.findChild<QLineEdit*>("Edit3")->setText("350");
    if (auto* timer = curves->findChild<QTimer*>(QStringLiteral("ReadTimer"))) timer->stop();
    Run(&Tmainform::Button1Click);
    Arrive(veltro9::testing::ReadReply({5}));  // the driver's link-loss stop, read before the first start
    Process();
    Arrive(WithCrc({0x01, 0x10, 0x00, 0x21, 0x00, 0x02}));
    Process();
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    Run(&Tmainform::Button4Click);
    Arrive(WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x00}));
    Process();
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    const auto& ring = curves->Samples();
    ASSERT_EQ(ring.Size(), 2u);
    EXPECT_EQ(ring.At(0).target, 350);
    EXPECT_EQ(ring.At(1).target, 0);
}

// Every axis names what it shows; its ends and ticks are round and hold zero; negatives only when
// there are any.
TEST_F(Curves, AxesNameTheirQuantitiesAndEndOnRoundValues) {
    std::vector<uint16_t> forward = kLive;
    forward[1] = 0;  // speed +1234; the load stays at -100 %
    forward[2] = 1234;
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, forward));
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    auto* chart = Child<QChartView>("ChartView")->chart();
    const auto axes = chart->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 2);
    auto* speed = qobject_cast<QValueAxis*>(axes[0]);
    auto* other = qobject_cast<QValueAxis*>(axes[1]);
    EXPECT_EQ(speed->titleText(), "速度(RPM) /<br>目标速度(RPM)");
    EXPECT_EQ(other->titleText(), "电流(A) / 负载率(%) /<br>母线电压(V) / 温度(℃)");
    EXPECT_EQ(qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal)[0])->titleText(), "时间(s)");
    // Without this the 65531 would set the scale of the shared axis and hide how it treats -100 to
    // 36. The title and the range must follow the box at once, although the window is paused.
    Child<QCheckBox>("SeriesBox4")->setChecked(false);  // temperature 65531 off
    EXPECT_EQ(other->titleText(), "电流(A) / 负载率(%) /<br>母线电压(V)");

    struct Shown {
        QValueAxis* axis;
        double low, high;  // the data on it
    };
    for (const Shown& shown : {Shown{speed, 1234, 1234}, Shown{other, -100, 36}}) {
        const QValueAxis* axis = shown.axis;
        SCOPED_TRACE(axis->titleText().toStdString());
        const double step = axis->tickInterval();
        // Dividing by the power of ten below the step leaves its leading factor: a step of 250 has
        // magnitude 100 and factor 2.5, which is accepted, while 300 would give 3 and fail.
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        EXPECT_TRUE(std::set<double>({1, 2, 2.5, 5}).count(step / magnitude)) << step;
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_EQ(axis->tickAnchor(), 0);
        // With ticks anchored at 0, an end is on a tick exactly when the remainder is 0: for a
        // step of 250, 1250 passes and 1234 leaves -16.
        for (const double end : {axis->min(), axis->max()}) EXPECT_EQ(std::remainder(end, step), 0) << end;
        // Zero is part of the required range even if the data stays clear of it, as the speed does
        // with its single value of 1234.
        EXPECT_LE(axis->min(), std::min(shown.low, 0.0));
        EXPECT_GE(axis->max(), std::max(shown.high, 0.0));
        EXPECT_LE((axis->max() - axis->min()) / step, 10) << "a handful of ticks";
        EXPECT_GE((axis->max() - axis->min()) / step, 3);
    }
    EXPECT_EQ(speed->min(), 0) << "no negative speed, no negative axis";
    EXPECT_LT(other->min(), -100 + 0.3 * other->tickInterval() * 10) << "the axis follows the data";
}

// More samples than the plot has pixel columns: drawn as each column's lowest and highest, so the
// chart holds no more points than the plot is wide and a one-sample peak or dip still shows.
TEST_F(Curves, ALongSpanIsDrawnAsEachColumnsExtremesKeepingEveryPeak) {
    constexpr int kSamples = 3000;
    constexpr int kPeakAt = 1234, kDipAt = 2345;
    for (int i = 0; i < kSamples; ++i) {
        // A speed never the same twice running: a run of equal values is drawn by its ends alone.
        const int speed = i == kPeakAt ? 3000 : i == kDipAt ? -3000 : 100 + i % 7;
        ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, WithSpeed(speed)));
    }
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);  // redraws now
    auto* chart = Child<QChartView>("ChartView")->chart();
    const auto [first, end] = curves->VisibleRange();
    ASSERT_EQ(end - first, size_t(kSamples)) << "all within the span";
    const QList<QPointF> speed = qobject_cast<QLineSeries*>(chart->series().at(0))->points();
    EXPECT_LE(speed.size(), int(std::max(chart->plotArea().width(), 200.0)) + 2);
    EXPECT_GT(speed.size(), 100) << "still a curve";
    const auto& ring = curves->Samples();
    const auto has = [&](size_t i, double value) { return speed.contains(QPointF(ring.At(i).seconds, value)); };
    EXPECT_TRUE(has(kPeakAt, 3000));
    EXPECT_TRUE(has(kDipAt, -3000));
    EXPECT_TRUE(has(0, 100)) << "the first sample opens the curve";
    for (qsizetype i = 1; i < speed.size(); ++i) ASSERT_LT(speed[i - 1].x(), speed[i].x()) << "in time order";
}

struct DrawnCase {
    const char* name;
    std::vector<int> speeds;  // one sample each
    int breakBefore;          // a reading that timed out before this sample; -1: none
    std::vector<int> points;  // the samples the speed's lines are drawn through, in order
};
void PrintTo(const DrawnCase& c, std::ostream* out) { *out << c.name; }

class Drawn : public Curves, public ::testing::WithParamInterface<DrawnCase> {};

// Every sample lies on the drawn speed line, which never crosses a gap; a run of equal values is
// drawn through its two ends alone.
TEST_P(Drawn, EverySampleLiesOnItsLine) {
    const DrawnCase& drawn = GetParam();
    for (size_t i = 0; i < drawn.speeds.size(); ++i) {
        if (int(i) == drawn.breakBefore) emit form.Session().TimedOut(false);
        ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, WithSpeed(drawn.speeds[i])));
    }
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);  // redraws now
    const auto& ring = curves->Samples();
    ASSERT_EQ(ring.Size(), drawn.speeds.size());
    const auto lines = LinesNamed(Child<QChartView>("ChartView")->chart(), QStringLiteral("速度(RPM)"));
    ASSERT_EQ(lines.size(), drawn.breakBefore < 0 ? 1u : 2u);
    QList<QPointF> expected, points;
    for (const int i : drawn.points) expected.append(QPointF(ring.At(size_t(i)).seconds, drawn.speeds[size_t(i)]));
    for (QLineSeries* line : lines) points += line->points();
    EXPECT_EQ(points, expected);
    for (size_t i = 0; i < ring.Size(); ++i) {
        SCOPED_TRACE(i);
        const double t = ring.At(i).seconds;
        const auto on = std::find_if(lines.begin(), lines.end(), [&](QLineSeries* line) {
            return line->at(0).x() <= t && t <= line->at(line->count() - 1).x();
        });
        ASSERT_NE(on, lines.end()) << "a sample outside every line";
        const QList<QPointF> line = (*on)->points();
        const auto after = std::lower_bound(line.begin(), line.end(), t,
                                            [](const QPointF& p, double x) { return p.x() < x; });
        ASSERT_NE(after, line.end());
        const QPointF b = *after, a = after == line.begin() ? b : *(after - 1);
        const double y = b.x() == t ? b.y() : a.y() + (b.y() - a.y()) * (t - a.x()) / (b.x() - a.x());
        EXPECT_EQ(y, drawn.speeds[i]);
    }
}

const DrawnCase kDrawn[] = {
    {"AtRestTheEndsAlone", {0, 0, 0, 0, 0, 0}, -1, {0, 5}},
    {"EveryChangeAPoint", {1, 2, 3, 4, 5}, -1, {0, 1, 2, 3, 4}},
    {"StepsBetweenRuns", {0, 0, 0, 500, 500, 500, 500, -20, -20}, -1, {0, 2, 3, 6, 7, 8}},
    {"ABackAndForthKeepsEverySample", {7, 9, 7, 9, 7}, -1, {0, 1, 2, 3, 4}},
    {"ARunAcrossAGapIsTwoLines", {300, 300, 300, 300, 300, 300}, 3, {0, 2, 3, 5}},
    {"OneSampleAfterAGap", {10, 10, 10, 20}, 3, {0, 2, 3}},
};
INSTANTIATE_TEST_SUITE_P(Curves, Drawn, ::testing::ValuesIn(kDrawn),
                         [](const auto& info) { return std::string(info.param.name); });

// The regions the chart's view paints.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget* viewport) { viewport->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

struct RepaintCase {
    const char* name;
    // After two samples, 0 and 100 RPM, are drawn: a third at 50 RPM, the temperature maybe turned off.
    bool temperatureOff;
    bool outsideThePlot;  // the change reaches beyond the plot: an axis's title
};
void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }

class Repaint : public Curves, public ::testing::WithParamInterface<RepaintCase> {
protected:
    // The chart redraws on its own timer after a sample; painted once the view paints.
    bool DrawnAndPainted(const PaintedRegions& regions) {
        QLineSeries* speed = qobject_cast<QLineSeries*>(Child<QChartView>("ChartView")->chart()->series().at(0));
        return QTest::qWaitFor([&] {
            return speed->count() > 0 && speed->points().last().x() == curves->Samples().Newest().seconds &&
                   !regions.painted.isEmpty();
        }, 5000);
    }
};

// A new sample is repainted, within the plot; a change of an axis's title where the title is.
TEST_P(Repaint, ShowsWhatChanged) {
    auto* view = Child<QChartView>("ChartView");
    PaintedRegions first(view->viewport());
    for (const int speed : {0, 100}) ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, WithSpeed(speed)));
    ASSERT_TRUE(DrawnAndPainted(first));
    QTest::qWait(200);  // the axes fitted to the first samples lay the chart out and paint it whole
    PaintedRegions regions(view->viewport());
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, WithSpeed(50)));
    if (GetParam().temperatureOff) Child<QCheckBox>("SeriesBox4")->setChecked(false);
    ASSERT_TRUE(DrawnAndPainted(regions));
    QChart* chart = view->chart();
    // The plot and a few pixels around it, where the view's own margin may reach.
    const QRect plot = view->mapFromScene(chart->mapRectToScene(chart->plotArea())).boundingRect().adjusted(-4, -4, 4, 4);
    const auto& ring = curves->Samples();
    const QPointF newest(ring.Newest().seconds, curves->SeriesValue(ring.Newest(), 0));
    const QPoint at = view->mapFromScene(chart->mapToScene(chart->mapToPosition(newest, chart->series().at(0))));
    EXPECT_TRUE(regions.painted.contains(at)) << "the newest sample at " << at.x() << "," << at.y();
    const QRect painted = regions.painted.boundingRect();
    EXPECT_EQ(!plot.contains(painted), GetParam().outsideThePlot)
        << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height() << " in the plot "
        << plot.x() << "," << plot.y() << " " << plot.width() << "x" << plot.height();
}

const RepaintCase kRepaints[] = {
    {"ASampleWithinTheAxes", false, false},
    {"ASeriesTurnedOffChangesItsAxisTitle", true, true},
};
INSTANTIATE_TEST_SUITE_P(Curves, Repaint, ::testing::ValuesIn(kRepaints),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Curves, PausedWindowTakesNoSamplesAndReadsNothingOfItsOwn) {
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    EXPECT_EQ(curves->ReadsPerSecond(), 0);
    EXPECT_EQ(Child<QPushButton>("PauseButton")->text(), "继续");
    // The operator's own read is still sent and processed during the pause; it just leaves no
    // sample.
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    EXPECT_EQ(curves->Samples().Size(), 0u);
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    EXPECT_GT(curves->ReadsPerSecond(), 0);
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    // One sample, not two: the reply that came during the pause is not added afterwards.
    EXPECT_EQ(curves->Samples().Size(), 1u);
}

// Where an export cannot go: one warning in the window's language with the file and the reason,
// and the folder as it was; a FIFO stays one (the save must not put a file in its place).
struct RefusedTarget {
    const char* name;
    const char* path;  // in the test's folder, which holds the folder "taken", the FIFO "fifo" and the file "plain"
};
void PrintTo(const RefusedTarget& c, std::ostream* out) { *out << c.name; }

const RefusedTarget kRefusedTargets[] = {
    {"MissingFolder", "missing/export"},
    {"OverAFolder", "taken"},
    {"OverAFifo", "fifo"},
    {"InsideAFile", "plain/export"},  // a reason Qt does not translate itself
    {"SystemFolder", "/sys/export"},
};

class ExportRefused : public Curves, public ::testing::WithParamInterface<RefusedTarget> {};

TEST_P(ExportRefused, IsOneWarningInTheWindowsLanguageAndLeavesTheFolderAlone) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken"));
    ASSERT_EQ(::mkfifo(folder.filePath("fifo").toLocal8Bit().constData(), 0600), 0);
    {
        QFile plain(folder.filePath("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QStringList listing = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QString given = QString::fromUtf8(GetParam().path);
    const QString path = given.startsWith('/') ? given : folder.filePath(given);
    form.findChild<QAction*>("TuningAssistant1")->trigger();
    TuningAssistant* tuning = form.Tuning();
    ASSERT_NE(tuning, nullptr);
    const std::pair<const char*, std::function<void()>> exports[] = {
        {"curves CSV", [&] { dialogs.AnswerFileDialog(path); Child<QPushButton>("CsvButton")->click(); }},
        {"curves PNG", [&] { dialogs.AnswerFileDialog(path); Child<QPushButton>("PngButton")->click(); }},
        {"tuning CSV", [&] { EXPECT_FALSE(tuning->SaveCsv(path)); }},
        {"tuning JSON", [&] { EXPECT_FALSE(tuning->SaveJson(path)); }},
    };
    const struct {
        const char* language;
        const char* caption;
        QString start;
        bool chinese;
    } languages[] = {{"N6", "警告：", "无法写入文件“" + path + "”：", true},
                     {"English1", "Warning", "Cannot write the file \"" + path + "\": ", false}};
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const auto& language : languages) {
        form.findChild<QAction*>(language.language)->trigger();
        dialogs.Taken();
        for (const auto& [what, save] : exports) {
            save();
            const auto shown = dialogs.Taken();
            ASSERT_EQ(shown.size(), 1u) << what << " in " << language.language;
            EXPECT_EQ(shown[0].caption, language.caption) << what;
            ASSERT_TRUE(shown[0].text.startsWith(language.start)) << what << ": " << shown[0].text.toStdString();
            const QString reason = shown[0].text.mid(language.start.size());
            EXPECT_FALSE(reason.isEmpty()) << what;
            const bool hasChinese =
                std::any_of(reason.begin(), reason.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
            EXPECT_EQ(hasChinese, language.chinese) << what << ": " << reason.toStdString();
            if (language.chinese) {
                EXPECT_FALSE(latin.match(reason).hasMatch()) << what << ": " << reason.toStdString();
            }
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), listing);
    struct stat fifo {};
    ASSERT_EQ(::stat(folder.filePath("fifo").toLocal8Bit().constData(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode)) << "the FIFO was replaced";
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportRefused, ::testing::ValuesIn(kRefusedTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// No reply has been answered by the test, so the picture must be written without any sample having
// been asked for. Loading it again proves that it decodes, since QImage is null for an absent or
// broken file.
TEST_F(Curves, PngOfTheChartIsWritten) {
    const QString path = folder.filePath("chart.png");
    dialogs.AnswerFileDialog(path);
    QTest::mouseClick(Child<QPushButton>("PngButton"), Qt::LeftButton);
    EXPECT_TRUE(Messages().empty());
    QImage image(path);
    EXPECT_FALSE(image.isNull());
}

struct RateCase {
    const char* name;
    uint16_t baudCode;
    int lineIndex;  // ComboBox5's item: 0 none+1 stop, 1 even, 2 odd, 3 none+2 stops
    int asked;
    const char* typed;  // typed digit by digit, then Enter, in place of `asked`; nullptr: set
    int given;
    const char* note;
};
void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class RateField : public Curves, public ::testing::WithParamInterface<RateCase> {};

// A rate the line cannot carry is limited and said; a number typed past the maximum is taken as
// the maximum and said, never kept at its first digit.
TEST_P(RateField, IsLimitedToWhatTheLineCarriesAndSaysSo) {
    objects.usart.BaudCode = GetParam().baudCode;
    objects.usart.SetLineModeFromIndex(GetParam().lineIndex);
    auto* rate = Child<QSpinBox>("RateBox");
    if (GetParam().typed) {
        rate->setFocus();
        rate->selectAll();
        QTest::keyClicks(rate, QString::fromLatin1(GetParam().typed));
        QTest::keyClick(rate, Qt::Key_Return);
    } else {
        rate->setValue(GetParam().asked);
    }
    EXPECT_EQ(rate->value(), GetParam().given);
    EXPECT_EQ(curves->ReadsPerSecond(), GetParam().given);
    EXPECT_EQ(Child<QLabel>("RateNote")->text(), QString::fromUtf8(GetParam().note));
    EXPECT_TRUE(Messages().empty());
}

const RateCase kRates[] = {
    {"FastLineCarriesTwenty", 16, 0, 20, nullptr, 20, ""},
    {"SlowLineTakesNine", 12, 0, 20, nullptr, 9, "20 次/秒超出波特率 9600 的能力，已限制为 9 次/秒。"},
    {"ParityCostsARead", 12, 1, 9, nullptr, 8, "9 次/秒超出波特率 9600 的能力，已限制为 8 次/秒。"},
    {"AdaptersOwnRateCountsAsTheSlowest", 11, 0, 15, nullptr, 9, "15 次/秒超出未知波特率的能力，已限制为 9 次/秒。"},
    {"WithinTheLimitNothingIsSaid", 12, 0, 3, nullptr, 3, ""},
    {"TypedPastTheMaximumIsTheMaximum", 16, 0, 0, "50", 20, "50 次/秒超出最大值，已设为 20 次/秒。"},
    {"TypedWithinTheRangeIsTaken", 16, 0, 0, "12", 12, ""},
    {"TypedOnASlowLineSaysItsOwnLimit", 12, 0, 0, "50", 9, "20 次/秒超出波特率 9600 的能力，已限制为 9 次/秒。"},
};
INSTANTIATE_TEST_SUITE_P(Curves, RateField, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Curves, ClosingEndsItsReadsAndReopeningKeepsTheSamples) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    curves->close();
    EXPECT_EQ(curves->ReadsPerSecond(), 0);
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    EXPECT_EQ(curves->Samples().Size(), 1u) << "a closed window takes no samples";
    form.findChild<QAction*>("LiveCurves1")->trigger();
    EXPECT_EQ(form.Curves(), curves);
    EXPECT_GT(curves->ReadsPerSecond(), 0);
    EXPECT_EQ(curves->Samples().Size(), 1u);
}

}  // namespace
