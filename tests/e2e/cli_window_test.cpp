// Backups cross between veltro9-cli and the window: each reads what the other wrote, key for key.

#include <QFile>

#include "backup/backup_file.h"
#include "cli_process.h"
#include "window_on_simulator.h"

namespace veltro9::e2e {
namespace {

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
    EXPECT_EQ(form->Edit6->text(), "12.34");
    EXPECT_EQ(form->Edit30->text(), "0.125");
    EXPECT_EQ(form->Edit37->text(), "1,2,3,4,5,6");
    EXPECT_EQ(form->Edit12->text(), "3000");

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
    for (QPushButton* read : {form->Button9, form->Button11, form->Button13, form->Button2, form->Button6}) {
        ASSERT_NO_FATAL_FAILURE(PressRead(read));
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    }
    EXPECT_EQ(form->Edit30->text(), "0.100");
    const std::string windowBackup = Path("window.ini");
    ASSERT_EQ(form->SaveBackupFile(QString::fromStdString(windowBackup)), 0);
    Click(form->Button5);

    const std::string cliBackup = Path("cli.ini");
    ASSERT_EQ(RunCli({"backup", cliBackup, "--port", sim->Path()}).status, 0);
    ExpectSameKeys(cliBackup, windowBackup);
    EXPECT_EQ(IniFile(windowBackup).ReadInteger("PID_PARA", "speed_pi_i_l", 0), 3277);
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
    form->N7->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：全部参数写入成功，回读一致！"});
    Click(form->Button5);
    const auto diff = RunCli({"diff", file, "--port", sim->Path()});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

}  // namespace
}  // namespace veltro9::e2e
