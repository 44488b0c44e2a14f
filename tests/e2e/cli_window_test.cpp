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

}  // namespace
}  // namespace veltro9::e2e
