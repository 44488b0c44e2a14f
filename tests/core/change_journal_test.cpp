/*
 * Checks the journal that keeps register values to put back in case a run is cut short. Begin
 * writes a JournalEntry to the path, Pending reads it, End removes the object's own entry and
 * Discard removes one left by another. A second ChangeJournal on the same path plays the later
 * run, so what it learns comes from the file and not from shared memory. Damaged, oversized and
 * special files must give an error, and Begin must then leave the damaged journal as it is.
 */
#include "safety/change_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltro9 {
namespace {

namespace fs = std::filesystem;

// Each test works in an empty folder of its own, since a journal left by another test would make
// Begin refuse.
class ChangeJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("veltro9-journal-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // Returns the raw bytes, so that a journal rewritten with the same meaning but other text
    // would still be noticed.
    static std::string ReadBack(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

// The two runs touch, R74 to R79 and then R80, but must stay two runs through writing and reading.
JournalEntry Tuning() {
    return {"/dev/pts/4", 7, "tuning", "2027-01-02T18:30:00Z", {{74, {0, 32768, 0, 3277, 0, 0}}, {80, {0}}}};
}

// The size is asserted because the loop indexes both lists. A failed ASSERT leaves only this
// function, and the calling test goes on.
void ExpectSame(const JournalEntry& got, const JournalEntry& want) {
    EXPECT_EQ(got.port, want.port);
    EXPECT_EQ(got.slave, want.slave);
    EXPECT_EQ(got.operation, want.operation);
    EXPECT_EQ(got.timeStamp, want.timeStamp);
    ASSERT_EQ(got.runs.size(), want.runs.size());
    for (size_t i = 0; i < got.runs.size(); ++i) {
        EXPECT_EQ(got.runs[i].first, want.runs[i].first) << "run " << i;
        EXPECT_EQ(got.runs[i].words, want.runs[i].words) << "run " << i;
    }
}

TEST_F(ChangeJournalTest, BeginLeavesTheEntryForAnotherRunAndEndRemovesIt) {
    const std::string path = PathOf("state/veltro9/journal.ini");  // its folder is made
    ChangeJournal operation(path);
    ASSERT_EQ(operation.Begin(Tuning()), "");
    const PendingJournal found = ChangeJournal(path).Pending();
    EXPECT_EQ(found.error, "");
    // The entry is optional, and the next line dereferences it.
    ASSERT_TRUE(found.entry);
    ExpectSame(*found.entry, Tuning());
    EXPECT_EQ(operation.End(), "");
    EXPECT_FALSE(fs::exists(path));
    // With no file there is neither entry nor error. A damaged journal also has no entry, so
    // callers have to look at both.
    const PendingJournal none = ChangeJournal(path).Pending();
    EXPECT_FALSE(none.entry);
    EXPECT_EQ(none.error, "");
}

TEST_F(ChangeJournalTest, AnotherRunsJournalIsNeverOverwrittenNorRemoved) {
    const std::string path = PathOf("journal.ini");
    // This object does not call End, which leaves the file as a killed run would.
    ChangeJournal killed(path);
    ASSERT_EQ(killed.Begin(Tuning()), "");
    const std::string left = ReadBack(path);

    ChangeJournal next(path);
    JournalEntry restore = Tuning();
    restore.operation = "restore";
    // The refusal describes the entry already there, not the one being offered, so the user learns
    // which driver is still waiting.
    const std::string refusal = next.Begin(restore);
    EXPECT_NE(refusal.find("tuning on /dev/pts/4, address 7"), std::string::npos) << refusal;
    // An object whose Begin was refused has nothing to end: End reports no error and leaves the
    // file alone.
    EXPECT_EQ(next.End(), "");
    EXPECT_EQ(ReadBack(path), left) << "what a killed run left stays whole";

    // The run that began it replaces its own entry as it learns more to put back.
    restore.runs = {{51, {1000, 1000}}};
    ASSERT_EQ(killed.Begin(restore), "");
    ExpectSame(*ChangeJournal(path).Pending().entry, restore);
    // Discard works from an object that began nothing, unlike End, which spares the entry of
    // another run.
    EXPECT_EQ(ChangeJournal(path).Discard(), "");
    EXPECT_FALSE(fs::exists(path));
}

// The name also becomes the test's name, so it may hold only letters, digits and underscores.
struct BadJournal {
    const char* name;
    const char* text;
    const char* error;  // a part of the message
};

// Each row spoils one thing in an otherwise readable journal, so the message can be tied to it. In
// PastTheLastRegister two words from 65535 would need register 65536; in RunMissing two runs are
// promised and one is given.
const BadJournal kBadJournals[] = {
    {"NoRuns", "[journal]\nport=ttyUSB0\nslave=1\nruns=0\n", "no registers"},
    {"RunMissing", "[journal]\nport=ttyUSB0\nslave=1\nruns=2\nrun1=80:0\n", "run 2"},
    {"WordTooBig", "[journal]\nport=ttyUSB0\nslave=1\nruns=1\nrun1=80:65536\n", "run 1"},
    {"WordNotDecimal", "[journal]\nport=ttyUSB0\nslave=1\nruns=1\nrun1=80:0x10\n", "run 1"},
    {"EmptyWord", "[journal]\nport=ttyUSB0\nslave=1\nruns=1\nrun1=74:1,,2\n", "run 1"},
    {"PastTheLastRegister", "[journal]\nport=ttyUSB0\nslave=1\nruns=1\nrun1=65535:1,2\n", "run 1"},
    {"NoPort", "[journal]\nslave=1\nruns=1\nrun1=80:0\n", "no port"},
    {"BroadcastAddress", "[journal]\nport=ttyUSB0\nslave=0\nruns=1\nrun1=80:0\n", "address 0"},
};

class DamagedJournal : public ChangeJournalTest, public ::testing::WithParamInterface<BadJournal> {};

TEST_P(DamagedJournal, IsRefusedWithItsReasonAndKept) {
    const std::string path = PathOf("journal.ini");
    std::ofstream(path) << GetParam().text;
    ChangeJournal journal(path);
    const PendingJournal found = journal.Pending();
    EXPECT_FALSE(found.entry);
    EXPECT_NE(found.error.find(GetParam().error), std::string::npos) << found.error;
    // The error from Pending has to block Begin too, otherwise the values still to be put back
    // would be lost under a new entry.
    EXPECT_NE(journal.Begin(Tuning()), "") << "a journal that cannot be read is not written over either";
    EXPECT_EQ(ReadBack(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedJournal, ::testing::ValuesIn(kBadJournals),
                         [](const ::testing::TestParamInfo<BadJournal>& info) { return info.param.name; });

TEST_F(ChangeJournalTest, OnlyARegularFileOfJournalSizeIsRead) {
    const std::string fifo = PathOf("fifo.ini");
    // Asserted because a missing fifo would turn the next check into one for an absent file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const PendingJournal fromFifo = ChangeJournal(fifo).Pending();  // must not wait for a writer
    EXPECT_FALSE(fromFifo.entry);
    EXPECT_NE(fromFifo.error.find("not a regular file"), std::string::npos) << fromFifo.error;

    const std::string big = PathOf("big.ini");
    // The journal at the start is valid and the 1,048,576 semicolons after it are only a comment,
    // so the size is the one reason to refuse it.
    std::ofstream(big) << "[journal]\nport=ttyUSB0\nslave=1\nruns=1\nrun1=80:0\n" << std::string(1 << 20, ';');
    const PendingJournal fromBig = ChangeJournal(big).Pending();
    EXPECT_FALSE(fromBig.entry);
    EXPECT_NE(fromBig.error.find("larger than"), std::string::npos) << fromBig.error;

    const PendingJournal fromFolder = ChangeJournal(folder_.string()).Pending();
    EXPECT_FALSE(fromFolder.entry);
    // Any message will do for a folder; its wording is left open here.
    EXPECT_NE(fromFolder.error, "");
}

TEST(ChangeJournalPlaces, BesideTheSettingsAndInTheStateFolder) {
    EXPECT_EQ(JournalBeside("/opt/veltro9/paraset.ini"), "/opt/veltro9/veltro9-journal.ini");
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied before the first setenv, which may make the pointer from getenv invalid. After that
    // savedState only tells whether the variable was set.
    const std::string state = savedState ? savedState : "";
    ::setenv("XDG_STATE_HOME", "/var/tmp/st", 1);
    EXPECT_EQ(StateFolderJournal(), "/var/tmp/st/veltro9/veltro9-journal.ini");
    ::setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // A relative folder is passed over in favour of HOME, and with no HOME either the path is
    // empty.
    EXPECT_EQ(StateFolderJournal(), home.empty() ? "" : home + "/.local/state/veltro9/veltro9-journal.ini");
    // The environment belongs to the whole process, so later tests must find it as it was, unset
    // included.
    if (savedState) ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

TEST(ChangeJournalText, NamesTheDriverAndTheRegisters) {
    // The last register is first + count - 1, so six words from 74 end at R79; a run of one word
    // is named without a dash.
    EXPECT_EQ(DescribeJournal(Tuning()), "tuning on /dev/pts/4, address 7, 2027-01-02T18:30:00Z: R74\u2013R79, R80");
}

}  // namespace
}  // namespace veltro9
