// The traffic log's window on a window whose port is open on a scripted library: each frame with
// its direction, bytes and meaning; the error filter, the pause, saving, and the bound.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "modbus/crc.h"
#include "qstring_printer.h"
#include "windows/traffic_log_window.h"
#include "window_probe.h"

namespace {

using veltro9::testing::WindowWithOpenPort;

// Drives the real form and its traffic log window with hand-made Modbus frames and compares the
// lines shown, drawn and saved. Most cases press a form button to send a request and then feed in
// reply bytes; the others call the log's Record methods directly. Both ways end in the log held by
// the form, which the window shows through its own filter and pause. A request has to be recorded
// before its reply, because a reply is described by the request it answers. Line texts are
// compared without their time stamps, which differ from run to run.
const std::vector<uint8_t> kInfoReply = {0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8, 0x5A, 0x0A};
// 0x83 is function 0x03 with the top bit set, Modbus's mark of an exception reply; 02 is the
// exception code and the last two bytes are the CRC.
const std::vector<uint8_t> kIllegalAddress = {0x01, 0x83, 0x02, 0xC0, 0xF1};
// The same exception reply with its last byte raised from F1 to F2, so nothing but the CRC check
// can tell the two apart.
const std::vector<uint8_t> kSpoiltChecksum = {0x01, 0x83, 0x02, 0xC0, 0xF2};
const std::vector<uint8_t> kStrayByte = {0x02};

// A saved log's first line: when, where from, which program.
const QRegularExpression kSavedHeader(QStringLiteral(
    "^通讯记录，保存于 \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d，"
    "端口 [^，]+，9600 8N1，设备地址 1，设备 ID 9，固件 V1.02，程序版本 " VELTRO9_VERSION "$"));

// "HH:mm:ss.zzz  " leads every line; the rest is what the tests compare.
const QRegularExpression kTimeStamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));

// Starts each test with the port open and the log window already showing. The request buttons, the
// arriving bytes and the log all belong to the same form, so a test can mix button presses with
// direct calls on form.Traffic().
class TrafficLogTest : public WindowWithOpenPort {
protected:
    // The base part runs first because it prepares the form that the menu handler is run on. A
    // failed ASSERT here keeps the test body from running, so the tests use the window without
    // checking it for null.
    void SetUp() override {
        WindowWithOpenPort::SetUp();
        Run(&Tmainform::TrafficLogItemClick);
        window = form.TrafficWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
    }

    // A request from the button, then the bytes that come back.
    void ReadAndAnswer(Tmainform::Handler button, const std::vector<uint8_t>& reply) {
        // The request goes first: a read reply carries a byte count but no register address, so
        // "R0–R2" in its line can only come from the request before it.
        Run(button);
        Arrive(reply);
        Process();
    }

    // The view's lines without their time stamps, each checked to have one.
    QStringList Shown() {
        // Runs pending events so that a view update still queued is included in the lines read
        // next.
        QCoreApplication::processEvents();
        QStringList lines;
        for (QString line : window->ShownTexts()) {
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
            // A line without a stamp is kept whole and the check goes on.
            EXPECT_TRUE(kTimeStamp.match(line).hasMatch()) << line.toStdString();
            lines << line.remove(kTimeStamp);
        }
        return lines;
    }

    // Makes four exchanges, eight lines, in exactly the order of kEveryKind. Tests pick rows by
    // number, so a change here must be made there and in those row numbers too.
    void FillWithEveryKind() {
        ReadAndAnswer(&Tmainform::Button7Click, kInfoReply);
        ReadAndAnswer(&Tmainform::Button8Click, kIllegalAddress);
        ReadAndAnswer(&Tmainform::Button8Click, kSpoiltChecksum);
        ReadAndAnswer(&Tmainform::Button8Click, kStrayByte);
        dialogs.Taken();  // the replies' own messages are not what is tested here
    }

    // Borrowed from the form; nothing here deletes it.
    TrafficLogWindow* window = nullptr;
};

// Even rows are requests and odd rows what came back; rows 3, 5 and 7 are the errors. The register
// range follows from the frame: 00 08 00 10 starts at 8 and counts 16 registers, hence R8–R23.
const QStringList kEveryKind = {
    "发送  读 R0–R2 设备信息  01 03 00 00 00 03 05 CB",
    "接收  返回 R0–R2 设备信息  01 03 06 00 09 01 02 0B B8 5A 0A",
    "发送  读 R8–R23 实时状态  01 03 00 08 00 10 C5 C4",
    "接收  异常 02 非法地址  01 83 02 C0 F1",
    "发送  读 R8–R23 实时状态  01 03 00 08 00 10 C5 C4",
    "接收  CRC 错误  01 83 02 C0 F2",
    "发送  读 R8–R23 实时状态  01 03 00 08 00 10 C5 C4",
    "接收  无法识别，已丢弃  02",
};

TEST_F(TrafficLogTest, ShowsEachFrameWithItsMeaningNewestAtTheBottom) {
    EXPECT_EQ(window->windowTitle(), "通讯记录");
    FillWithEveryKind();
    EXPECT_EQ(Shown(), kEveryKind);
    // The field's text ends with a space, unlike the bytes in the log's lines.
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), "01 03 00 08 00 10 C5 C4 ")
        << "the send field stays as it was";
}

// A time-out names the request it ends; before any request there is none to name.
TEST_F(TrafficLogTest, TimeOutNamesTheRequestItEnds) {
    const uint8_t status[] = {0x01, 0x03, 0x00, 0x08, 0x00, 0x10, 0xC5, 0xC4};
    form.Traffic().RecordTimeout();
    form.Traffic().RecordSent(status, sizeof status);
    form.Traffic().RecordTimeout();
    // The whole list is compared, so this also requires that opening the port has left no line in
    // the log.
    EXPECT_EQ(Shown(), (QStringList{"——  超时", "发送  读 R8–R23 实时状态  01 03 00 08 00 10 C5 C4",
                                    "——  超时：读 R8–R23 实时状态"}));
    EXPECT_TRUE(form.Traffic().Lines().back().error);
}

// A request framed anew by the port (a Modbus TCP gateway's MBAP frame): the bytes that left,
// with the RTU frame's meaning; a reply is read against it as usual.
TEST_F(TrafficLogTest, ARequestFramedAnewShowsTheBytesSentWithTheRtuMeaning) {
    const std::vector<uint8_t> rtu = {0x01, 0x03, 0x00, 0x08, 0x00, 0x10, 0xC5, 0xC4};
    // The MBAP header is 00 07 (transaction), 00 00 (protocol), 00 06 (six bytes follow) and the
    // unit address 01. The request then follows without a CRC, so the meaning has to come from the
    // RTU frame.
    const std::vector<uint8_t> mbap = {0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x08, 0x00, 0x10};
    form.Traffic().RecordSent(rtu, mbap);
    form.Traffic().RecordSent(rtu, rtu);
    EXPECT_EQ(Shown(), (QStringList{"发送  读 R8–R23 实时状态  00 07 00 00 00 06 01 03 00 08 00 10",
                                    "发送  读 R8–R23 实时状态  01 03 00 08 00 10 C5 C4"}));
    EXPECT_FALSE(form.Traffic().Lines().front().error);
}

// The log keeps what happened: lines shown before a switch are shown again in the new language,
// and so is what a save writes.
TEST_F(TrafficLogTest, LinesFromBeforeALanguageSwitchFollowIt) {
    FillWithEveryKind();
    form.Traffic().RecordTimeout();
    form.findChild<QAction*>("English1")->trigger();
    const QStringList english = {
        "Sent  read R0–R2 device information  01 03 00 00 00 03 05 CB",
        "Received  reply R0–R2 device information  01 03 06 00 09 01 02 0B B8 5A 0A",
        "Sent  read R8–R23 live status  01 03 00 08 00 10 C5 C4",
        "Received  exception 02 illegal data address  01 83 02 C0 F1",
        "Sent  read R8–R23 live status  01 03 00 08 00 10 C5 C4",
        "Received  CRC error  01 83 02 C0 F2",
        "Sent  read R8–R23 live status  01 03 00 08 00 10 C5 C4",
        "Received  not a reply, discarded  02",
        "——  time-out: read R8–R23 live status",
    };
    EXPECT_EQ(Shown(), english);
    QTemporaryDir folder;
    ASSERT_TRUE(window->SaveTo(folder.filePath("log.txt")));
    QFile file(folder.filePath("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.startsWith("Traffic log, saved ")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(", port ttyUSB1, 9600 8N1, device address 1, device ID 9, firmware V1.02, program version ")) << saved.toStdString();
    // The range is the main block of Chinese characters: one left over in the file would be a text
    // that did not follow the switch. ASSERT stops at the first, so the file is printed once at
    // most.
    for (const QChar c : saved) ASSERT_FALSE(c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) << saved.toStdString();
    form.findChild<QAction*>("N6")->trigger();
    // Only the first eight lines are compared; the ninth is the time-out added before the switch.
    EXPECT_EQ(Shown().mid(0, 8), kEveryKind);
}

TEST_F(TrafficLogTest, WriteOfABlockAndItsAcknowledgement) {
    // The acknowledgement of a block write repeats only its start, 0x004A = 74, and its count of
    // 6, hence R74–R79. The CRC goes low byte first, as Modbus RTU sends it.
    const std::vector<uint8_t> ack = [] {
        std::vector<uint8_t> frame{0x01, 0x10, 0x00, 0x4A, 0x00, 0x06};
        const uint16_t crc = veltro9::ModbusCrc16(frame.data(), uint16_t(frame.size()));
        frame.push_back(uint8_t(crc & 0xFF));
        frame.push_back(uint8_t(crc >> 8));
        return frame;
    }();
    form.findChild<QLineEdit*>("Edit29")->setText("1");
    form.findChild<QLineEdit*>("Edit30")->setText("0.5");
    form.findChild<QLineEdit*>("Edit21")->setText("0");
    ReadAndAnswer(&Tmainform::Button14Click, ack);
    const QStringList shown = Shown();
    ASSERT_EQ(shown.size(), 2);
    // Compared up to the byte count, 0x0C = 12 for six registers of two bytes; the values and the
    // CRC after it are not checked here.
    EXPECT_TRUE(shown[0].startsWith("发送  写 R74–R79 PID 参数  01 10 00 4A 00 06 0C ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith("接收  确认 R74–R79 PID 参数  01 10 00 4A 00 06 ")) << shown[1].toStdString();
}

TEST_F(TrafficLogTest, ErrorsOnlyFilterShowsTheFaultsAndGivesTheRestBack) {
    FillWithEveryKind();
    window->ErrorsOnly->setChecked(true);
    EXPECT_EQ(Shown(), (QStringList{kEveryKind[3], kEveryKind[5], kEveryKind[7]}));
    ReadAndAnswer(&Tmainform::Button7Click, kInfoReply);
    EXPECT_EQ(Shown().size(), 3) << "a good exchange adds nothing while errors only are shown";
    window->ErrorsOnly->setChecked(false);
    // Eight lines from the fill and two from the exchange made under the filter: lines it hid were
    // still recorded.
    EXPECT_EQ(Shown().size(), 10);
}

// Pixels of `colour` within a shown line, as the view draws it now.
int PixelsOf(TrafficLogWindow& window, int row, QColor colour) {
    // The picture and visualRect both use the viewport's coordinates, so the rectangle can be
    // applied to the image directly.
    const QImage image = window.View->viewport()->grab().toImage();
    const QRect rect = window.View->visualRect(window.View->model()->index(row, 0));
    int count = 0;
    // QRect's bottom and right lie inside the rectangle, hence <=. Only exact matches count, so
    // smoothed edges of letters are missed and callers should compare with zero, not with a fixed
    // count.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == colour) ++count;
    return count;
}

// The lines are drawn from text laid out once: each still in its colour, a selected one on the
// highlight, and a line after a language switch in the new words.
TEST_F(TrafficLogTest, DrawsEachLineInItsColourAndASelectedOneHighlighted) {
    FillWithEveryKind();
    ASSERT_EQ(Shown(), kEveryKind);
    const QColor errorColour(0xB0, 0x00, 0x20);
    for (int row = 0; row < kEveryKind.size(); ++row) {
        const bool error = row == 3 || row == 5 || row == 7;
        EXPECT_EQ(PixelsOf(*window, row, errorColour) > 0, error) << kEveryKind[row].toStdString();
    }
    // Whether the window counts as active offscreen is the platform's affair: either highlight will do.
    const auto highlighted = [&](int row) {
        const QPalette palette = window->View->palette();
        // If both palettes have the same highlight, its pixels are counted twice, which does no
        // harm as the sum is only compared with zero.
        return PixelsOf(*window, row, palette.color(QPalette::Active, QPalette::Highlight)) +
               PixelsOf(*window, row, palette.color(QPalette::Inactive, QPalette::Highlight));
    };
    EXPECT_EQ(highlighted(0), 0);
    window->View->selectionModel()->select(window->View->model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_GT(highlighted(0), 0) << "a selected line stands out";

    // Pictures are compared because the texts alone would not reveal a line still painted from its
    // old layout.
    const QImage chinese = window->View->viewport()->grab().toImage();
    form.findChild<QAction*>("English1")->trigger();
    QCoreApplication::processEvents();
    EXPECT_NE(window->View->viewport()->grab().toImage(), chinese) << "the lines are drawn in the new words";
}

TEST_F(TrafficLogTest, PauseFreezesTheViewWhileTheLogGoesOn) {
    ReadAndAnswer(&Tmainform::Button7Click, kInfoReply);
    QTest::mouseClick(window->PauseButton, Qt::LeftButton);
    EXPECT_EQ(window->PauseButton->text(), "继续");
    ReadAndAnswer(&Tmainform::Button8Click, kIllegalAddress);
    EXPECT_EQ(Shown(), (QStringList{kEveryKind[0], kEveryKind[1]}));
    // Two exchanges make four records, while the paused view still holds two lines.
    EXPECT_EQ(form.Traffic().Lines().size(), 4u);
    QTest::mouseClick(window->PauseButton, Qt::LeftButton);
    EXPECT_EQ(window->PauseButton->text(), "暂停");
    EXPECT_EQ(Shown(), (QStringList{kEveryKind[0], kEveryKind[1], kEveryKind[2], kEveryKind[3]}));
}

struct SaveCase {
    const char* name;
    const char* path;  // relative to a fresh folder; "" for a cancelled dialog
    bool written;
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's own.
class TrafficLogSaveTest : public TrafficLogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(TrafficLogSaveTest, SavesWhatIsShownOrSaysWhyNot) {
    FillWithEveryKind();
    // With the filter on, the view holds three of the eight lines, so a save of the whole log
    // would fail the comparison below.
    window->ErrorsOnly->setChecked(true);
    QTemporaryDir folder;
    const QString path = folder.path() + "/" + GetParam().path;
    if (*GetParam().path) dialogs.AnswerFileDialog(path);
    QTest::mouseClick(window->SaveButton, Qt::LeftButton);

    const auto asked = dialogs.TakenFileQuestions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].filter, "文本文件 (*.txt)");
    QFile file(path);
    if (GetParam().written) {
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList saved = QString::fromUtf8(file.readAll()).split('\n');
        ASSERT_GE(saved.size(), 2);
        EXPECT_TRUE(kSavedHeader.match(saved.front()).hasMatch()) << saved.front().toStdString();
        // The empty last item comes from splitting after the final line's newline; without that
        // newline the lists would differ.
        EXPECT_EQ(saved.mid(1), window->ShownTexts() + QStringList{""}) << "then the lines shown, each ended";
        return;
    }
    // Reached by the failed and the cancelled save alike: neither a partial file nor the missing
    // folder may have been created.
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing is left behind";
    const auto messages = Messages();
    if (!*GetParam().path) {
        EXPECT_EQ(messages, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    // Only the start of the message is compared; what follows the path is left open.
    EXPECT_EQ(messages[0].rfind("box 警告：通讯记录保存失败：" + path.toStdString(), 0), 0u) << messages[0];
}

const SaveCase kSaves[] = {
    {"IntoAFile", "log.txt", true},
    {"IntoAFolderThatDoesNotExist", "missing/log.txt", false},
    {"Cancelled", "", false},
};
INSTANTIATE_TEST_SUITE_P(Table, TrafficLogSaveTest, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrafficLogTest, KeepsTheLastTenThousandLines) {
    constexpr size_t kMore = 50;
    for (size_t i = 0; i < TrafficLog::kCapacity + kMore; ++i) {
        // Each record carries its own number, high byte first, so the lines that survive can be
        // told by their bytes.
        const uint8_t bytes[2] = {uint8_t(i >> 8), uint8_t(i)};
        form.Traffic().RecordReceived(bytes, 2, false);
        if (i % 1000 == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const auto& lines = form.Traffic().Lines();
    ASSERT_EQ(lines.size(), TrafficLog::kCapacity);
    // Of records 0 to 10049 the first 50 are dropped, so the oldest one left is number 50, bytes
    // 00 32.
    EXPECT_EQ(lines.front().bytes, (std::vector<uint8_t>{0x00, kMore}));
    const QStringList shown = window->ShownTexts();
    EXPECT_EQ(shown.size(), qsizetype(TrafficLog::kCapacity));
    // The newest record is 10049 = 0x2741, shown as 27 41.
    EXPECT_TRUE(shown.back().endsWith("无法识别，已丢弃  27 41")) << shown.back().toStdString();  // 10049
    // The view's model must drop old rows as well, not just the log.
    EXPECT_EQ(window->View->model()->rowCount(), int(TrafficLog::kCapacity));
}

}  // namespace
