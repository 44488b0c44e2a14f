// Backups cross between veltro9-cli and the window: each reads what the other wrote, key for key.

#include <QFile>

#include "backup/backup_file.h"
#include "cli_process.h"
#include "exit_codes.h"
#include "modbus/crc.h"
#include "pty_pair.h"
#include "window_on_simulator.h"

namespace veltro9::e2e {
namespace {

using cli::test::kBadReply;
using cli::test::RunCli;

class CliAndWindow : public WindowOnSimulator {
protected:
    std::string Path(const char* name) const { return work.filePath(QString::fromLatin1(name)).toStdString(); }
};

enum class LinkKeys { Compared, LeftOut };

// The link keys (the driver's address, line and CAN node id) are left out where a restore kept
// the driver's own.
void ExpectSameKeys(const std::string& expectedPath, const std::string& actualPath,
                    LinkKeys link = LinkKeys::Compared) {
    const IniFile expected(expectedPath);
    const IniFile actual(actualPath);
    for (const RegisterRow* key : BackupOrder())
        if (link == LinkKeys::Compared || !IsLinkRegister(*key)) {
            EXPECT_EQ(actual.ReadInteger(BackupSection(*key), key->key, -1),
                      expected.ReadInteger(BackupSection(*key), key->key, -2))
                << key->key;
        }
}

TEST_F(CliAndWindow, BackupOfTheCliLoadsInTheWindowAndSavesUnchanged) {
    StartSimulator({});
    {
        sim::test::Master master(sim->Path());
        ASSERT_TRUE(master.Write(40, 1234));
        // A gain the window's three decimals hold exactly (0.125): the window saves what its page shows.
        ASSERT_TRUE(master.Write(76, std::vector<uint16_t>{0, 0x1000}));
    }
    const std::string cliBackup = Path("cli.ini");
    ASSERT_EQ(RunCli({"backup", cliBackup, "--port", sim->Path()}).status, 0);

    ASSERT_EQ(form->LoadBackupFile(QString::fromStdString(cliBackup)), 0);
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit6")->text(), "12.34");
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit30")->text(), "0.125");
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit37")->text(), "1,2,3,4,5,6");
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit12")->text(), "3000");

    const std::string windowBackup = Path("window.ini");
    ASSERT_EQ(form->SaveBackupFile(QString::fromStdString(windowBackup)), 0);
    ExpectSameKeys(cliBackup, windowBackup);
}

TEST_F(CliAndWindow, BackupOfTheWindowRestoresByTheCli) {
    StartSimulator({});
    ASSERT_EQ(form->LoadBackupFile(QStringLiteral(VELTRO9_FIXTURES_DIR "/backup/written_from_scratch.ini")), 0);
    const std::string windowBackup = Path("window.ini");
    ASSERT_EQ(form->SaveBackupFile(QString::fromStdString(windowBackup)), 0);

    const auto restore = RunCli({"restore", windowBackup, "--port", sim->Path()});
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    {
        sim::test::Master master(sim->Path());
        EXPECT_EQ(master.Read(40, 1), std::vector<uint16_t>{1250});
        EXPECT_EQ(master.Read(46, 3), (std::vector<uint16_t>{0x0201, 0x0403, 0x0605}));
        EXPECT_EQ(master.Read(86, 1), std::vector<uint16_t>{13});
    }
    const std::string readBack = Path("read_back.ini");
    ASSERT_EQ(RunCli({"backup", readBack, "--port", sim->Path()}).status, 0);
    ExpectSameKeys(windowBackup, readBack, LinkKeys::LeftOut);
}

// Words whose page texts do not lead back to them through a binary number: rated current 10.15 A
// and lock current 0.53 A (just below in binary), Kp 0x4001 and Ki 0x0CCD (beyond three decimals).
void PutWordsBeyondTheirTexts(const std::string& path, uint16_t spoil = 0) {
    sim::test::Master master(path);
    ASSERT_TRUE(master.Write(40, uint16_t(1015 + spoil)));
    ASSERT_TRUE(master.Write(57, uint16_t(53 + spoil)));
    ASSERT_TRUE(master.Write(74, std::vector<uint16_t>{0, uint16_t(0x4001 + spoil), 0, uint16_t(0x0CCD + spoil)}));
}

TEST_F(CliAndWindow, BackupSavedByTheWindowHoldsTheDriversWords) {
    StartSimulator({});
    ASSERT_NO_FATAL_FAILURE(PutWordsBeyondTheirTexts(sim->Path()));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    for (QPushButton* read : {form->findChild<QPushButton*>("Button9"), form->findChild<QPushButton*>("Button11"),
                              form->findChild<QPushButton*>("Button13"), form->findChild<QPushButton*>("Button2"),
                              form->findChild<QPushButton*>("Button6")}) {
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_NO_FATAL_FAILURE(PressRead(read));
        ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
            << "its reply shown";
    }
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit30")->text(), "0.100");
    const std::string windowBackup = Path("window.ini");
    ASSERT_EQ(form->SaveBackupFile(QString::fromStdString(windowBackup)), 0);
    Click(form->findChild<QPushButton*>("Button5"));

    const std::string cliBackup = Path("cli.ini");
    ASSERT_EQ(RunCli({"backup", cliBackup, "--port", sim->Path()}).status, 0);
    ExpectSameKeys(cliBackup, windowBackup);
    EXPECT_EQ(IniFile(windowBackup).ReadInteger("PID_PARA", "speed_pi_i_l", 0), 3277);
}

// A backup asked for before its pages were read names them, reads them, then saves the driver's words.
TEST_F(CliAndWindow, BackupOfPagesNeverReadReadsThemFirst) {
    StartSimulator({});
    ASSERT_NO_FATAL_FAILURE(PutWordsBeyondTheirTexts(sim->Path()));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    SettleAtRest();  // the page read at the open, if any
    dialogs.Taken();
    const std::string windowBackup = Path("window.ini");
    dialogs.AnswerQuestion(true);
    dialogs.AnswerFileDialog(QString::fromStdString(windowBackup));
    form->findChild<QAction*>("N5")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 1; })) << ::testing::PrintToString(Lines(dialogs.Taken()));
    const std::vector<std::string> shown = Lines(dialogs.Taken());
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].rfind("question 提示：以下页面尚未从驱动器读取，也不是从备份文件加载的：", 0), 0u) << shown[0];
    for (const char* page : {"系统参数", "PID 参数", "485通讯", "CAN通讯"})
        EXPECT_NE(shown[0].find(page), std::string::npos) << page << " in " << shown[0];
    EXPECT_EQ(shown[1], "box 提示：参数备份成功！");
    Click(form->findChild<QPushButton*>("Button5"));

    const std::string cliBackup = Path("cli.ini");
    ASSERT_EQ(RunCli({"backup", cliBackup, "--port", sim->Path()}).status, 0);
    ExpectSameKeys(cliBackup, windowBackup);
}

// The write-all puts the file's own words into the driver, and its read-back is compared with them.
TEST_F(CliAndWindow, BackupLoadedAndWrittenAllLeavesNothingForDiff) {
    StartSimulator({});
    ASSERT_NO_FATAL_FAILURE(PutWordsBeyondTheirTexts(sim->Path()));
    const std::string file = Path("driver.ini");
    ASSERT_EQ(RunCli({"backup", file, "--port", sim->Path()}).status, 0);
    ASSERT_NO_FATAL_FAILURE(PutWordsBeyondTheirTexts(sim->Path(), 2));
    ASSERT_NE(RunCli({"diff", file, "--port", sim->Path()}).status, 0) << "the driver must hold other words first";

    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_EQ(form->LoadBackupFile(QString::fromStdString(file)), 0);
    form->findChild<QAction*>("N7")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：全部参数写入成功，回读一致！"});
    Click(form->findChild<QPushButton*>("Button5"));
    const auto diff = RunCli({"diff", file, "--port", sim->Path()});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

// The motor page's 18 registers as a driver that held them back would send them late.
std::vector<uint8_t> LateMotorReply() {
    std::vector<uint8_t> frame{0x01, 0x03, 36};
    for (uint16_t i = 0; i < 18; ++i) frame.insert(frame.end(), {uint8_t(0x10 + i), uint8_t(0x29)});
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.insert(frame.end(), {uint8_t(crc & 0xFF), uint8_t(crc >> 8)});
    return frame;
}

// A device that answers the system page's read (9 registers) with the motor page's 18, as a late
// reply to the read sent at the port's open would: the window and the command line refuse it.
TEST_F(CliAndWindow, AReplyOfAnotherLengthFillsNoPage) {
    test::PtyPair device;
    ASSERT_TRUE(device.ok());
    const std::vector<uint8_t> systemRead{0x01, 0x03, 0x00, 0x40, 0x00, 0x09, 0x84, 0x18};

    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet2"));
    ASSERT_TRUE(form->findChild<QCheckBox*>("CheckBox3")->isChecked());
    TypePortName(device.slavePath());
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_EQ(objects.usart.PortOpen.load(), 1);
    ASSERT_EQ(device.Receive(8).size(), 8u) << "the motor page's read at the open";
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << "its time-out";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button11")));
    ASSERT_EQ(device.Receive(8), systemRead);
    ASSERT_TRUE(device.Send(LateMotorReply()));
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信数据长度错误！"});
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit9")->text(), "");
    for (uint16_t address = 64; address < 73; ++address)
        EXPECT_EQ(objects.registerImage.Get(address), 0) << "register " << address;
    Click(form->findChild<QPushButton*>("Button5"));

    std::thread answering([&] {
        for (int request = 0; request < 2; ++request)
            if (device.Receive(8) == systemRead) device.Send(LateMotorReply());
    });
    const auto get = RunCli({"get", "64..72", "--port", device.slavePath(), "--retries", "1"});
    answering.join();
    EXPECT_EQ(get.status, kBadReply) << get.out << get.err;
    EXPECT_NE(get.err.find("no good reply"), std::string::npos) << get.err;
}

}  // namespace
}  // namespace veltro9::e2e
