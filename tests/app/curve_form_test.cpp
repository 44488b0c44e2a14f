// "实时曲线" without a driver: every live-status reply becomes one sample of the shown numbers,
// the CSV holds the visible samples of the checked series, an unwritable path is reported and
// changes nothing, and a rate the line cannot carry is limited and said so.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "curve_form.h"
#include "qstring_printer.h"
#include "window_probe.h"

namespace {

using veltro9::testing::ReadReply;
using veltro9::testing::WithCrc;
using Bytes = std::vector<uint8_t>;

// Speed -200, 12.34 A, load -100.00 %, 36 V, 65531 ℃ (R23 is unsigned).
const std::vector<uint16_t> kLive = {1234, 0xFFFF, 0xFF38, 3, 3300, 120, 0, 2, 1, 0, 1, 25, 0xFC18, 1000, 36, 0xFFFB};

class Curves : public veltro9::testing::WindowWithOpenPort {
protected:
    void SetUp() override {
        WindowWithOpenPort::SetUp();
        form.LiveCurves1->trigger();
        curves = form.Curves();
        ASSERT_NE(curves, nullptr);
        ASSERT_TRUE(curves->isVisible());
    }

    // A read answered and processed, as the worker would. The window's own timed reads are held
    // meanwhile: on a slow machine one would go out between the test's reads and never be answered.
    void Answer(Tmainform::Handler read, const std::vector<uint16_t>& registers) {
        if (auto* timer = curves->findChild<QTimer*>(QStringLiteral("ReadTimer"))) timer->stop();
        ASSERT_TRUE(objects.communication.Check() == veltro9::COMMUNICATION::Gate::Free);
        Run(read);
        Arrive(ReadReply(registers));
        Process();
    }

    template <typename T>
    T* Child(const char* name) {
        return curves->findChild<T*>(QString::fromLatin1(name));
    }

    QByteArray ReadFileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    CurveForm* curves = nullptr;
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
    EXPECT_EQ(form.Label34->text(), "-200") << "the main window shows the reply as before";
}

TEST_F(Curves, CsvHoldsTheVisibleSamplesOfTheCheckedSeries) {
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    Child<QCheckBox>("SeriesBox1")->setChecked(false);  // no current column
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    ASSERT_TRUE(curves->Paused());
    const QString path = folder.filePath("curves.csv");
    dialogs.AnswerFileDialog(path);
    QTest::mouseClick(Child<QPushButton>("CsvButton"), Qt::LeftButton);

    const auto [first, end] = curves->VisibleRange();
    ASSERT_EQ(end - first, 3u);
    // UTF-8 with its byte order mark, for the spreadsheet programs.
    QString expected = QStringLiteral("\uFEFF时间(s),速度(RPM),负载率(%),母线电压(V),温度(℃)\n");
    for (size_t i = first; i < end; ++i)
        expected += QString::number(curves->Samples().At(i).seconds, 'f', 3) + ",-200,-100.00,36,65531\n";
    EXPECT_EQ(ReadFileBytes(path).toStdString(), expected.toStdString());
    EXPECT_TRUE(Messages().empty());
    const auto questions = dialogs.TakenFileQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].defaultExtension, "*.csv");
}

TEST_F(Curves, PausedWindowTakesNoSamplesAndReadsNothingOfItsOwn) {
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    EXPECT_EQ(curves->ReadsPerSecond(), 0);
    EXPECT_EQ(Child<QPushButton>("PauseButton")->text(), "继续");
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    EXPECT_EQ(curves->Samples().Size(), 0u);
    QTest::mouseClick(Child<QPushButton>("PauseButton"), Qt::LeftButton);
    EXPECT_GT(curves->ReadsPerSecond(), 0);
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    EXPECT_EQ(curves->Samples().Size(), 1u);
}

struct UnwritableCase {
    const char* name;
    bool png;
    const char* path;  // inside the test's folder
};
void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableFile : public Curves, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, IsReportedOnceAndLeavesTheFolderAlone) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken.csv"));  // a folder where the file should go
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken.png"));
    const QString path = folder.filePath(QString::fromUtf8(GetParam().path));
    dialogs.AnswerFileDialog(path);
    QTest::mouseClick(Child<QPushButton>(GetParam().png ? "PngButton" : "CsvButton"), Qt::LeftButton);
    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "警告：");
    EXPECT_TRUE(shown[0].text.startsWith("无法写入文件“" + path + "”：")) << shown[0].text.toStdString();
    EXPECT_GT(shown[0].text.size(), ("无法写入文件“" + path + "”：").size()) << "the reason is given";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"taken.csv", "taken.png"}));
}

const UnwritableCase kUnwritable[] = {
    {"CsvInAMissingFolder", false, "missing/curves.csv"},
    {"CsvOverAFolder", false, "taken.csv"},
    {"PngInAMissingFolder", true, "missing/chart.png"},
    {"PngOverAFolder", true, "taken.png"},
};
INSTANTIATE_TEST_SUITE_P(Curves, UnwritableFile, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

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
    int given;
    const char* note;
};
void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class RateField : public Curves, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateField, IsLimitedToWhatTheLineCarriesAndSaysSo) {
    objects.usart.BaudCode = GetParam().baudCode;
    objects.usart.SetLineModeFromIndex(GetParam().lineIndex);
    auto* rate = Child<QSpinBox>("RateBox");
    rate->setValue(GetParam().asked);
    EXPECT_EQ(rate->value(), GetParam().given);
    EXPECT_EQ(curves->ReadsPerSecond(), GetParam().given);
    EXPECT_EQ(Child<QLabel>("RateNote")->text(), QString::fromUtf8(GetParam().note));
    EXPECT_TRUE(Messages().empty());
}

const RateCase kRates[] = {
    {"FastLineCarriesTwenty", 16, 0, 20, 20, ""},
    {"SlowLineTakesNine", 12, 0, 20, 9, "20 次/秒超出波特率 9600 的能力，已限制为 9 次/秒。"},
    {"ParityCostsARead", 12, 1, 9, 8, "9 次/秒超出波特率 9600 的能力，已限制为 8 次/秒。"},
    {"AdaptersOwnRateCountsAsTheSlowest", 11, 0, 15, 9, "15 次/秒超出未知波特率的能力，已限制为 9 次/秒。"},
    {"WithinTheLimitNothingIsSaid", 12, 0, 3, 3, ""},
};
INSTANTIATE_TEST_SUITE_P(Curves, RateField, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Curves, ClosingEndsItsReadsAndReopeningKeepsTheSamples) {
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    curves->close();
    EXPECT_EQ(curves->ReadsPerSecond(), 0);
    ASSERT_NO_FATAL_FAILURE(Answer(&Tmainform::Button8Click, kLive));
    EXPECT_EQ(curves->Samples().Size(), 1u) << "a closed window takes no samples";
    form.LiveCurves1->trigger();
    EXPECT_EQ(form.Curves(), curves);
    EXPECT_GT(curves->ReadsPerSecond(), 0);
    EXPECT_EQ(curves->Samples().Size(), 1u);
}

}  // namespace
