// "实时曲线" against veltro9-sim: the curve follows the motor's ramp up and down, the rate field
// sets the read rate on the wire and closing the window gives the once-a-second read back, and
// the CSV holds the samples shown.

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <sstream>

#include "modbus/round_trip.h"
#include "windows/curve_form.h"
#include "window_on_simulator.h"

namespace {

using namespace veltro9::e2e;
using veltro9::COMMUNICATION;

constexpr size_t kSpeed = 0;  // the speed's place in a sample
constexpr char kStatusRequest[] = "request: 01 03 00 08 00 10 C5 C4";
constexpr char kMotorRequest[] = "request: 01 03 00 28 00 12 45 CF";
constexpr int kFastestRate = 20;
constexpr int k115200 = 4;  // "115200" in the baud list
constexpr int kClickGapMs = 30;  // far quicker than an operator, yet the curves read between clicks

class CurvesOnSimulator : public WindowOnSimulator {
protected:
    void OpenCurves() {
        form->findChild<QAction*>("LiveCurves1")->trigger();
        curves = form->Curves();
        ASSERT_NE(curves, nullptr);
        ASSERT_TRUE(curves->isVisible());
    }

    QSpinBox* RateBox() { return curves->findChild<QSpinBox*>(QStringLiteral("RateBox")); }

    double NewestSpeed() {
        return curves->Samples().Size() == 0 ? -1 : curves->Samples().Newest().values[kSpeed];
    }

    // The speeds sampled from index `from` on.
    std::vector<double> SpeedsFrom(size_t from) {
        std::vector<double> speeds;
        for (size_t i = from; i < curves->Samples().Size(); ++i) speeds.push_back(curves->Samples().At(i).values[kSpeed]);
        return speeds;
    }

    size_t RequestsOnTheWire(const char* request) {
        std::istringstream log(sim->Stderr());
        size_t count = 0;
        for (std::string line; std::getline(log, line);) count += line.rfind(request, 0) == 0;
        return count;
    }
    size_t StatusReadsOnTheWire() { return RequestsOnTheWire(kStatusRequest); }

    // The status reads the simulator saw during `ms`.
    size_t StatusReadsDuring(int ms) {
        const size_t before = StatusReadsOnTheWire();
        Settle(ms);
        return StatusReadsOnTheWire() - before;
    }

    void PressWhenFree(QPushButton* button) {
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        Click(button);
    }

    CurveForm* curves = nullptr;
};

std::string Print(const std::vector<double>& values) {
    std::ostringstream text;
    for (double v : values) text << v << ' ';
    return text.str();
}

TEST_F(CurvesOnSimulator, CurveRisesAlongTheRampAndFallsAfterTheStop) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(OpenCurves());
    RateBox()->setValue(9);  // the most 9600 baud carries
    ASSERT_TRUE(WaitUntil([&] { return NewestSpeed() == 0; })) << "no samples while the motor stands";

    const size_t startAt = curves->Samples().Size();
    form->findChild<QLineEdit*>("Edit3")->setText("1500");
    ASSERT_NO_FATAL_FAILURE(PressWhenFree(form->findChild<QPushButton*>("Button1")));
    ASSERT_TRUE(WaitUntil([&] { return NewestSpeed() == 1500; })) << Print(SpeedsFrom(startAt));
    const std::vector<double> rising = SpeedsFrom(startAt);
    EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end())) << Print(rising);
    EXPECT_GE(std::count_if(rising.begin(), rising.end(), [](double s) { return s > 0 && s < 1500; }), 2)
        << "the ramp itself is sampled: " << Print(rising);

    const size_t stopAt = curves->Samples().Size();
    ASSERT_NO_FATAL_FAILURE(PressWhenFree(form->findChild<QPushButton*>("Button4")));
    ASSERT_TRUE(WaitUntil([&] { return NewestSpeed() == 0; })) << Print(SpeedsFrom(stopAt));
    const std::vector<double> falling = SpeedsFrom(stopAt);
    EXPECT_TRUE(std::is_sorted(falling.rbegin(), falling.rend())) << Print(falling);
    EXPECT_GE(std::count_if(falling.begin(), falling.end(), [](double s) { return s > 0 && s < 1500; }), 2)
        << Print(falling);
    EXPECT_EQ(form->findChild<QLabel*>("Label34")->text(), "0") << "the main window's fields keep updating";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// Counts of reads, not times: the margins are wide, the rates far apart.
TEST_F(CurvesOnSimulator, RateFieldSetsTheWireRateAndClosingGivesTheOnceASecondReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    ASSERT_NO_FATAL_FAILURE(OpenCurves());
    RateBox()->setValue(8);
    Settle(500);
    const size_t fast = StatusReadsDuring(3000);
    EXPECT_GE(fast, 12u) << "8 a second asked for";
    EXPECT_LE(fast, 27u) << "never more than asked for, and no extra once-a-second read";

    curves->close();
    Settle(500);
    const size_t slow = StatusReadsDuring(4000);
    EXPECT_GE(slow, 2u) << "the automatic update goes on";
    EXPECT_LE(slow, 6u) << "once a second again";

    // Unchecked, the window's closing leaves nothing reading.
    Click(form->findChild<QCheckBox*>("CheckBox1"));
    Settle(500);
    EXPECT_EQ(StatusReadsDuring(2500), 0u);
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// At 20 reads a second, each taking 20 ms, the curves hold the line about half the time: every
// click of "读    取" made after the previous one was answered still goes out.
TEST_F(CurvesOnSimulator, EveryClickGoesOutWhileTheCurvesReadAtTheirFullRate) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose), Opt(veltro9::sim::kFaultDelay), "20"}));
    form->findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(k115200);  // a line that carries the full rate
    form->RunHandler(&Tmainform::ComboBox2Change);
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet2"));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(OpenCurves());
    RateBox()->setValue(kFastestRate);
    ASSERT_EQ(RateBox()->value(), kFastestRate);
    ASSERT_TRUE(WaitUntil([&] { return curves->Samples().Size() >= 5; }));
    const size_t samplesBefore = curves->Samples().Size();

    constexpr size_t kClicks = 50;
    size_t waited = 0;
    for (size_t click = 0; click < kClicks; ++click) {
        // The operator's previous read has been answered, and a moment has passed.
        ASSERT_TRUE(WaitUntil([&] {
            return objects.communication.Check() != COMMUNICATION::Gate::Occupied && !form->OperatorRequestWaiting();
        }));
        Settle(kClickGapMs);
        Click(form->findChild<QPushButton*>("Button9"));
        waited += form->OperatorRequestWaiting();
    }
    EXPECT_TRUE(WaitUntil([&] { return RequestsOnTheWire(kMotorRequest) >= kClicks; }))
        << RequestsOnTheWire(kMotorRequest) << " of " << kClicks << " clicks went out";
    ASSERT_TRUE(WaitUntil([&] { return !form->OperatorRequestWaiting(); }));
    EXPECT_EQ(RequestsOnTheWire(kMotorRequest), kClicks);
    EXPECT_GT(waited, 0u) << "no click found the curves reading: the test proves nothing";
    RecordProperty("clicks_that_waited", int(waited));
    EXPECT_GE(curves->Samples().Size(), samplesBefore + 5) << "the curves went on reading";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

TEST_F(CurvesOnSimulator, RateTheLineCannotCarryIsLimitedAndSaidSo) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "9600");
    ASSERT_NO_FATAL_FAILURE(OpenCurves());
    RateBox()->setValue(20);
    EXPECT_EQ(RateBox()->value(), 9);
    EXPECT_EQ(curves->findChild<QLabel*>(QStringLiteral("RateNote"))->text(),
              "20 次/秒超出波特率 9600 的能力，已限制为 9 次/秒。");
    Settle(500);
    EXPECT_LE(StatusReadsDuring(3000), 30u);
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{}) << "said in the window, not in a box";
}

// An adapter that hands replies on in batches sets the readings' pace: said once, with the figure;
// a line without one says nothing.
TEST_F(CurvesOnSimulator, ReadingsPacedByTheAdapterAreSaidBesideTheRate) {
    const struct {
        const char* name;
        Args sim;
        bool said;
    } cases[] = {{"no latency", {}, false}, {"16 ms batches", {Opt(veltro9::sim::kFaultUsbLatency), "16"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartSimulator(c.sim));
        ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
        form->findChild<DropDownComboBox*>("ComboBox2")
            ->setCurrentIndex(form->findChild<DropDownComboBox*>("ComboBox2")->findText(QStringLiteral("115200")));
        form->RunHandler(&Tmainform::ComboBox2Change);
        ASSERT_NO_FATAL_FAILURE(OpenCurves());
        RateBox()->setValue(10);
        const size_t before = curves->Samples().Size();  // the window keeps the case before's
        const auto note = [&] { return curves->findChild<QLabel*>(QStringLiteral("RateNote"))->text(); };
        const auto said = [&] { return note().contains(QStringLiteral("读数受串口适配器限制而不是线路")); };
        // A batch's delay depends on where the request falls in it: a few exchanges may look
        // quick, so the judge is the whole window of round trips the session keeps.
        ASSERT_TRUE(WaitUntil([&] {
            return said() || curves->Samples().Size() >= before + veltro9::RoundTripMedian::kKept;
        }));
        EXPECT_EQ(said(), c.said) << note().toStdString();
        curves->close();
        Click(form->findChild<QPushButton*>("Button5"));  // closed: the next case opens its own simulator's port
        ASSERT_EQ(objects.usart.PortOpen.load(), 0);
    }
}

TEST_F(CurvesOnSimulator, CsvHoldsTheSamplesShown) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(OpenCurves());
    ASSERT_TRUE(WaitUntil([&] { return curves->Samples().Size() >= 5; }));
    Click(curves->findChild<QPushButton*>(QStringLiteral("PauseButton")));
    const QString path = work.filePath("curves.csv");
    dialogs.AnswerFileDialog(path);
    Click(curves->findChild<QPushButton*>(QStringLiteral("CsvButton")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    const auto [first, end] = curves->VisibleRange();
    ASSERT_GE(end - first, 5u);
    ASSERT_EQ(size_t(lines.size()), 2 + end - first);
    // Where and when, then the columns: the seconds, the wall clock, each series, the target.
    EXPECT_TRUE(lines[0].startsWith("\"实时曲线，")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("，端口 " + QString::fromStdString(objects.usart.Port) + "，9600 8N1，设备地址 1，"))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "时间(s),时刻,速度(RPM),电流(A),负载率(%),母线电压(V),温度(℃),目标速度(RPM)");
    for (size_t i = first; i < end; ++i) {
        const QStringList cells = lines[qsizetype(2 + i - first)].split(',');
        ASSERT_EQ(cells.size(), 8);
        EXPECT_EQ(cells[0], QString::number(curves->Samples().At(i).seconds, 'f', 3));
        EXPECT_TRUE(QDateTime::fromString(cells[1], Qt::ISODateWithMs).isValid()) << cells[1].toStdString();
        EXPECT_EQ(cells[5], kSupplyVolts) << "row " << i - first;
        EXPECT_EQ(cells[7], "") << "no start command was sent";
    }
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// ---- the window's features together

struct TogetherRow {
    const char* name;
    bool autoUpdate;
    bool curves;
    bool english;
};
void PrintTo(const TogetherRow& row, std::ostream* out) { *out << row.name; }

class FeaturesTogether : public CurvesOnSimulator, public ::testing::WithParamInterface<TogetherRow> {
protected:
    // A click that the line will take: not within a write's window nor behind another click. A
    // background read under way lets it wait and go after.
    void ClickWhenTaken(QPushButton* button) {
        ASSERT_TRUE(WaitUntil([&] { return objects.communication.Check() != COMMUNICATION::Gate::Occupied; }));
        Click(button);
    }

    static bool HasChinese(const std::string& text) {
        const QString shown = QString::fromStdString(text);
        return std::any_of(shown.begin(), shown.end(), [](QChar c) {
            return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
        });
    }

    std::string OnlyMessage() {
        const std::vector<std::string> lines = Lines(dialogs.Taken());
        EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        return lines.empty() ? std::string() : lines.front();
    }
};

// A typo in one field, whatever else the window is doing: its write is refused by name, the line
// is not held longer than a write's window, the stop goes out, the live state keeps coming, and
// the corrected write is acknowledged, every message in the window's language.
TEST_P(FeaturesTogether, ATypoStopsItsOwnWriteAndNothingElse) {
    const TogetherRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    if (row.english) form->findChild<QAction*>("English1")->trigger();
    if (row.autoUpdate) {
        ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    }
    if (row.curves) {
        ASSERT_NO_FATAL_FAILURE(OpenCurves());
    }
    form->findChild<QTabWidget*>("PageControl1")
        ->setCurrentWidget(form->findChild<QWidget*>("TabSheet4"));  // entering the PID page reads it
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit29")->text().isEmpty(); }));
    const QString kp = form->findChild<QLineEdit*>("Edit29")->text();

    form->findChild<QLineEdit*>("Edit29")->setText("0,5");
    ASSERT_NO_FATAL_FAILURE(ClickWhenTaken(form->findChild<QPushButton*>("Button14")));
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << "the typo was not named";
    const std::string refusal = OnlyMessage();
    EXPECT_EQ(HasChinese(refusal), !row.english) << refusal;

    const size_t readsBefore = StatusReadsOnTheWire();
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet1"));
    ASSERT_NO_FATAL_FAILURE(ClickWhenTaken(form->findChild<QPushButton*>("Button4")));
    EXPECT_TRUE(WaitUntil([&] { return RequestsOnTheWire("request: 01 06 00 20 00 00 88 00") == 1; }))
        << "the stop did not go out";
    if (row.autoUpdate || row.curves) {
        EXPECT_TRUE(WaitUntil([&] { return StatusReadsOnTheWire() >= readsBefore + 2; })) << "the live state stopped";
    }
    if (row.curves) {
        const size_t samples = curves->Samples().Size();
        EXPECT_TRUE(WaitUntil([&] { return curves->Samples().Size() >= samples + 2; })) << "the curves stopped";
    }

    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet4"));
    form->findChild<QLineEdit*>("Edit29")->setText(kp);
    ASSERT_NO_FATAL_FAILURE(ClickWhenTaken(form->findChild<QPushButton*>("Button14")));
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << "the corrected write got no answer";
    const std::string acknowledged = OnlyMessage();
    EXPECT_NE(acknowledged.find(row.english ? "Parameters written." : "设置成功！"), std::string::npos)
        << acknowledged;
    EXPECT_EQ(HasChinese(acknowledged), !row.english) << acknowledged;
}

// "写入全部参数" whatever else the window is doing: its reads and block writes go out between the
// live-status and the curves' reads, it ends with its one report in the window's language, the live
// state keeps coming, and the driver holds what the pages held.
TEST_P(FeaturesTogether, WriteAllPutsThePagesIntoTheDriverAndNothingElseStops) {
    const TogetherRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    if (row.english) form->findChild<QAction*>("English1")->trigger();
    if (row.autoUpdate) {
        ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    }
    if (row.curves) {
        ASSERT_NO_FATAL_FAILURE(OpenCurves());
    }
    // Each page read on entering it, one field of each as the sign that its reply came.
    const struct {
        const char* page;
        const char* field;
    } pages[] = {{"TabSheet2", "Edit6"}, {"TabSheet3", "Edit28"}, {"TabSheet5", "Edit27"}, {"TabSheet4", "Edit29"}};
    for (const auto& p : pages) {
        form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>(p.page));
        ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>(p.field)->text().isEmpty(); })) << p.page;
    }
    form->findChild<QLineEdit*>("Edit29")->setText("0.5");  // Kp

    const size_t readsBefore = StatusReadsOnTheWire();
    ASSERT_TRUE(WaitUntil([&] { return objects.communication.Check() != COMMUNICATION::Gate::Occupied; }));
    form->findChild<QAction*>("N7")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << "the write-all ended without a word";
    const std::string report = OnlyMessage();
    EXPECT_NE(report.find(row.english ? "All parameters written and read back unchanged." : "全部参数写入成功，回读一致！"),
              std::string::npos)
        << report;
    EXPECT_EQ(HasChinese(report), !row.english) << report;
    if (row.autoUpdate || row.curves) {
        EXPECT_TRUE(WaitUntil([&] { return StatusReadsOnTheWire() >= readsBefore + 2; })) << "the live state stopped";
    }
    if (row.curves) {
        const size_t samples = curves->Samples().Size();
        EXPECT_TRUE(WaitUntil([&] { return curves->Samples().Size() >= samples + 2; })) << "the curves stopped";
    }

    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_EQ(veltro9::sim::test::Master(sim->Path()).Read(74, 2), (std::vector<uint16_t>{0, 16384})) << "Kp 0.5 in Q15";
}

const TogetherRow kTogether[] = {
    {"AllOffInChinese", false, false, false},
    {"AutomaticUpdateInEnglish", true, false, true},
    {"CurvesInEnglish", false, true, true},
    {"AutomaticUpdateAndCurvesInEnglish", true, true, true},
    {"AutomaticUpdateAndCurvesInChinese", true, true, false},
};
INSTANTIATE_TEST_SUITE_P(Combinations, FeaturesTogether, ::testing::ValuesIn(kTogether),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
