/*
 * Checks IniFile against real files: a fixture text goes to disk, an IniFile is built on its path,
 * values are read or changed, and the result is compared byte for byte, either through Text or by
 * reading the file back after Save. Changes show in Text before a save, while Save and SaveAs put
 * them on disk or throw IniWriteError. The refusal tests also check that the old file kept its
 * bytes, and several count the folder's entries to show that no temporary file stayed behind.
 * Cases that depend on missing rights run their action through RunUnprivileged, after setting the
 * modes of folder and file.
 */
#include "util/ini_file.h"
#include "run_unprivileged.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>

namespace veltro9 {
namespace {

namespace fs = std::filesystem;

// A private folder per test with helpers to put a fixture text on disk and read it back.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folders, and
        // the test name does the same for tests within one process.
        folder_ = fs::temp_directory_path() /
                  ("veltro9-ini-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process that had the same id would upset the file counts, so
        // it goes first.
        fs::remove_all(folder_);
        // The name of a parameterized test holds a slash, as in
        // "ReadsTheWholeValueOrTheDefault/Decimal", so the path can be two levels deep and
        // create_directory would not be enough.
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // UnwritableFolderThrowsAndLeavesTheOldFile takes the owner's write bit away, and without
        // it an ordinary user could not delete what the folder holds.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // The name may lead into a subfolder, such as "kept/target.ini", but that subfolder must have
    // been made before the call.
    std::string WriteFixture(const std::string& text, const std::string& name = "paraset.ini") {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before an IniFile opens it. Binary mode keeps line ends as given.
        std::ofstream(PathOf(name), std::ios::binary) << text;
        return PathOf(name);
    }
    // A file that cannot be opened comes back as an empty string, so comparing with a text that is
    // not empty also proves that the file exists.
    static std::string ReadBack(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts direct entries without going into subfolders; a subfolder counts as one.
    size_t FilesInFolder() const {
        return size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

// A changed value saved over `path` throws an error that names the path and the reason.
// A changed value's save is refused, with a message that says each of `said`.
bool SaveRefusedSaying(const std::string& path, std::initializer_list<std::string> said) {
    // The outcome is a bool rather than a test assertion, so the same function serves as a direct
    // check and as the action given to RunUnprivileged.
    IniFile ini(path);
    ini.WriteInteger("A", "k", 2);
    try {
        ini.Save();
    } catch (const IniWriteError& error) {
        const std::string message = error.what();
        // The parts may stand in any order and anywhere in the message.
        return std::all_of(said.begin(), said.end(),
                           [&](const std::string& part) { return message.find(part) != std::string::npos; });
    }
    // Reached when Save returned normally, so a save that went through makes the caller's
    // EXPECT_TRUE fail. An exception of another type is not caught here and leaves the function.
    return false;
}

// "Permission denied" is the system's English text for EACCES, so the message has to carry the
// system's reason and not just a general failure.
bool SaveRefusedWithPathAndReason(const std::string& path) { return SaveRefusedSaying(path, {path, "Permission denied"}); }

// One file text, one lookup and its result. An expected -7 means the lookup has to fall back to
// the default. The text is a C string, so a zero byte inside it would cut the fixture short.
struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    int32_t expected;  // with default -7
};
// GoogleTest finds this overload by argument type and uses it in failure messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// The number rows sit on the edges of int32_t: 2147483648 is one more than the largest value and
// gives the default, while -2147483648 is the smallest and is read. 0x100000000 is 2 to the power
// 32, which would turn into 0 if it were cut to 32 bits instead of refused.
const ReadCase kReadCases[] = {
    {"Decimal", "[USART_PARA]\nbaudrate=4\n", "USART_PARA", "baudrate", 4},
    {"Negative", "[USART_PARA]\nbaudrate=-1\n", "USART_PARA", "baudrate", -1},
    {"HexLower", "[MOTOR_PARA]\npolse=0x1F4\n", "MOTOR_PARA", "polse", 500},
    {"HexUpperPrefix", "[MOTOR_PARA]\npolse=0X1f4\n", "MOTOR_PARA", "polse", 500},
    {"BlanksAroundNameAndValue", "[ USART_PARA ]\n  baudrate  =  3  \n", "USART_PARA", "baudrate", 3},
    {"SectionOtherCase", "[usart_para]\nbaudrate=2\n", "USART_PARA", "baudrate", 2},
    {"KeyOtherCase", "[USART_PARA]\nBAUDRATE=2\n", "USART_PARA", "baudrate", 2},
    {"CrLfLines", "[USART_PARA]\r\nbaudrate=2\r\n", "USART_PARA", "baudrate", 2},
    {"DuplicateKeyFirstWins", "[A]\nk=1\nk=2\n", "A", "k", 1},
    {"KeyOfOtherSection", "[A]\nk=1\n[B]\nj=2\n", "B", "k", -7},
    {"MissingSection", "[A]\nk=1\n", "B", "k", -7},
    {"MissingKey", "[A]\nk=1\n", "A", "j", -7},
    {"KeyBeforeAnySection", "k=1\n[A]\n", "A", "k", -7},
    {"Garbage", "[A]\nk=abc\n", "A", "k", -7},
    {"TrailingLetters", "[A]\nk=12abc\n", "A", "k", -7},
    {"Empty", "[A]\nk=\n", "A", "k", -7},
    {"AboveInt32", "[A]\nk=2147483648\n", "A", "k", -7},
    {"Huge", "[A]\nk=123456789012345678901234567890\n", "A", "k", -7},
    {"HugeHex", "[A]\nk=0x100000000\n", "A", "k", -7},
    {"Int32Min", "[A]\nk=-2147483648\n", "A", "k", INT32_MIN},
    {"CommentedKey", "[A]\n;k=5\n", "A", "k", -7},
    {"NotIniAtAll", "\x01\x02garbage\xff\n==\n[\n", "A", "k", -7},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring a second ::testing::Test
// base beside the one inherited through IniFileTest.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsTheWholeValueOrTheDefault) {
    const IniFile ini(WriteFixture(GetParam().text));
    EXPECT_EQ(ini.ReadInteger(GetParam().section, GetParam().key, -7), GetParam().expected);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores. It also ends up in the test's folder path.
INSTANTIATE_TEST_SUITE_P(Table, IniReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndSaveCreatesIt) {
    IniFile ini(PathOf("paraset.ini"));
    EXPECT_EQ(ini.ReadInteger("USART_PARA", "baudrate", 0), 0);
    EXPECT_EQ(ini.ReadString("USART_PARA", "baudrate", "none"), "none");
    // The value equals the default that the first read gave back, yet the line must still appear
    // in the file: a key that reads as 0 by default is not a key that is present.
    ini.WriteInteger("USART_PARA", "baudrate", 0);
    ini.WriteInteger("USART_PARA", "check", 0);
    ini.Save();
    // The first section of an empty file gets no blank line above it, unlike a section appended
    // after others.
    EXPECT_EQ(ReadBack(PathOf("paraset.ini")), "[USART_PARA]\nbaudrate=0\ncheck=0\n");
}

TEST_F(IniFileTest, ReadStringTrimsTheValue) {
    const IniFile ini(WriteFixture("[A]\nname =  some text \n"));
    // Section and key are found despite their different case. The blanks around the value go, the
    // one inside it stays.
    EXPECT_EQ(ini.ReadString("a", "NAME", ""), "some text");
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndKeepsEveryOtherLine) {
    const std::string path = WriteFixture(
        "; settings\n[MOTOR_PARA]\nrate_current = 150\nunknown=x\n\n[OTHER]\nkeep=1\n");
    IniFile ini(path);
    // The names are given in the other case on purpose: the line must keep its own spelling and
    // the blanks around '=', with 150 alone changing to 200.
    ini.WriteInteger("motor_para", "RATE_CURRENT", 200);
    ini.Save();
    EXPECT_EQ(ReadBack(path),
              "; settings\n[MOTOR_PARA]\nrate_current = 200\nunknown=x\n\n[OTHER]\nkeep=1\n");
}

TEST_F(IniFileTest, NewKeyGoesAtTheEndOfItsSectionAndNewSectionAtTheEnd) {
    const std::string path = WriteFixture("[A]\nk=1\n\n[B]\nj=2\n");
    IniFile ini(path);
    ini.WriteInteger("A", "n", 3);
    ini.WriteInteger("C", "m", -4);
    ini.Save();
    // The new key goes above the blank line that separates [A] from [B], not below it, and the new
    // section is set off by a blank line of its own.
    EXPECT_EQ(ReadBack(path), "[A]\nk=1\nn=3\n\n[B]\nj=2\n\n[C]\nm=-4\n");
    EXPECT_EQ(IniFile(path).ReadInteger("C", "m", 0), -4);
}

TEST_F(IniFileTest, DuplicateKeyWriteChangesTheFirstOnly) {
    const std::string path = WriteFixture("[A]\nk=1\nk=2\n");
    IniFile ini(path);
    // The first of the two is also the one a read returns, see DuplicateKeyFirstWins, so a value
    // just written is the value read next.
    ini.WriteInteger("A", "k", 9);
    EXPECT_EQ(ini.Text(), "[A]\nk=9\nk=2\n");
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    IniFile ini(WriteFixture("[A]\nk=1\n"));
    // Written as they are, these would change the file's structure: the line break would turn
    // "[B]" into a section header, "j=k" would put a second '=' in the line, and "A]" would close
    // the header early. A key of blanks leaves no name at all.
    EXPECT_THROW(ini.WriteString("A", "k", "1\n[B]"), IniWriteError);
    EXPECT_THROW(ini.WriteString("A", "j=k", "1"), IniWriteError);
    EXPECT_THROW(ini.WriteString("A]", "k", "1"), IniWriteError);
    EXPECT_THROW(ini.WriteString("A", " ", "1"), IniWriteError);
    // A refused write must not leave half a change behind in memory.
    EXPECT_EQ(ini.Text(), "[A]\nk=1\n");
}

TEST_F(IniFileTest, KeepsCrLfAndByteOrderMark) {
    const std::string path = WriteFixture("\xEF\xBB\xBF[A]\r\nk=1\r\n");
    IniFile ini(path);
    // The three mark bytes stand right before "[A]", so the header is found only if they are
    // skipped.
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    ini.WriteInteger("A", "j", 2);
    ini.Save();
    // The added line ends in CR LF like its neighbours, and the mark is still at the very start.
    EXPECT_EQ(ReadBack(path), "\xEF\xBB\xBF[A]\r\nk=1\r\nj=2\r\n");
}

TEST_F(IniFileTest, FileWithoutFinalNewlineStaysSo) {
    const std::string path = WriteFixture("[A]\nk=1");
    IniFile ini(path);
    ini.WriteInteger("A", "k", 5);
    // Replacing the value on the last line must not add the newline that the file lacked.
    EXPECT_EQ(ini.Text(), "[A]\nk=5");
}

TEST_F(IniFileTest, UnwritableFolderThrowsAndLeavesTheOldFile) {
    const std::string path = WriteFixture("[USART_PARA]\nbaudrate=1\n");
    // Others may list and enter the folder, so the unprivileged action can still reach and read
    // the file; it just cannot create anything there.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // The file itself may be written by all: only the folder stops the save.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
    // The owner loses the right too, so the folder also refuses new files to an action that runs
    // under the owner's own account.
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(RunUnprivileged([&] { return SaveRefusedWithPathAndReason(path); }));
    EXPECT_EQ(ReadBack(path), "[USART_PARA]\nbaudrate=1\n");
    EXPECT_EQ(FilesInFolder(), 1u);
}

// Root ignores folder permissions; a target that is a folder fails the rename for everyone.
TEST_F(IniFileTest, FailedRenameThrowsAndLeavesNoTemporaryFile) {
    const std::string path = PathOf("paraset.ini");
    fs::create_directory(path);
    IniFile ini(path);
    ini.WriteInteger("A", "k", 1);
    EXPECT_THROW(ini.Save(), IniWriteError);
    EXPECT_TRUE(fs::is_directory(path));
    // The one entry is the directory standing at the path itself, so nothing was left beside it.
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(IniFileTest, MissingFolderThrows) {
    // Building the object and writing to it must succeed here, since they stand outside
    // EXPECT_THROW. Save creates a missing file, but not a missing folder.
    IniFile ini(PathOf("no-such-folder/paraset.ini"));
    ini.WriteInteger("A", "k", 1);
    EXPECT_THROW(ini.Save(), IniWriteError);
}

// The folder would let the rename replace the file; the file's own permission must stop it.
TEST_F(IniFileTest, AFileTheUserMayNotWriteIsLeftAsItWas) {
    const std::string text = "[A]\nk=1\n";
    const fs::perms all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    // With every right on the folder, creating and renaming files there is open to the
    // unprivileged user, so a refusal has to come from the mode of the file.
    fs::permissions(folder_, all);
    const std::string readOnly = WriteFixture(text, "read-only.ini");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string othersFile = WriteFixture(text, "owner-only.ini");
    fs::permissions(othersFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    // Read-only for everyone holds even for a user who may write anything.
    EXPECT_TRUE(SaveRefusedWithPathAndReason(readOnly));
    EXPECT_TRUE(RunUnprivileged([&] { return SaveRefusedWithPathAndReason(othersFile); }));
    EXPECT_TRUE(RunUnprivileged([&] {
        try {
            // Others may read the source, so the refusal concerns the target: SaveAs has to
            // respect the mode of the file it would replace, not just that of the file it was read
            // from.
            IniFile(othersFile).SaveAs(readOnly);
        } catch (const IniWriteError&) {
            return true;
        }
        // No exception means that the read-only file was replaced, and the false makes the test
        // fail.
        return false;
    }));
    EXPECT_EQ(ReadBack(readOnly), text);
    EXPECT_EQ(ReadBack(othersFile), text);
    EXPECT_EQ(FilesInFolder(), 2u);
}

TEST_F(IniFileTest, OnlyARegularFileUpToTheLimitIsRead) {
    fs::create_directory(PathOf("folder"));
    ::mkfifo(PathOf("fifo").c_str(), 0600);  // opening it for reading must not wait for a writer
    WriteFixture("", "empty");
    // "[A]\nk=1\n" takes 8 bytes, so this file has exactly kMaxFileBytes and the next one has a
    // single byte more. The semicolons form one long comment line that leaves k readable.
    WriteFixture("[A]\nk=1\n" + std::string(IniFile::kMaxFileBytes - 8, ';'), "at-limit");
    WriteFixture("[A]\nk=1\n" + std::string(IniFile::kMaxFileBytes - 7, ';'), "above-limit");
    // WasRead and the value are checked apart: an empty file counts as read although it has no
    // key. A missing file counts as not read, yet saving to its path is allowed, as
    // MissingFileReadsAsEmptyAndSaveCreatesIt shows.
    const struct {
        const char* name;
        bool read;
        int32_t k;
    } cases[] = {
        {"missing", false, -7}, {"folder", false, -7}, {"fifo", false, -7},
        {"empty", true, -7},    {"at-limit", true, 1}, {"above-limit", false, -7},
    };
    for (const auto& c : cases) {
        const IniFile ini(PathOf(c.name));
        EXPECT_EQ(ini.WasRead(), c.read) << c.name;
        EXPECT_EQ(ini.ReadInteger("A", "k", -7), c.k) << c.name;
    }
}

// Saving what was read of it, nothing, would lose the file's lines.
TEST_F(IniFileTest, AFileThatWasNotReadIsNotSavedOver) {
    const std::string text = "[A]\nk=1\n" + std::string(IniFile::kMaxFileBytes, ';');
    const std::string path = WriteFixture(text);
    IniFile ini(path);
    // Writing to the object works although its file was not read; the refusal comes with Save.
    ini.WriteInteger("A", "k", 2);
    try {
        ini.Save();
        // Without this line a save that went through would raise no error here, and the comparison
        // below would have to catch it alone.
        ADD_FAILURE() << "saved";
    } catch (const IniWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadBack(path), text);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(IniFileTest, SaveKeepsThePermissionsOfTheReplacedFile) {
    const std::string path = WriteFixture("[A]\nk=1\n");
    // 0640 differs from the usual 0644 of a new file and from the 0600 of a private temporary one,
    // so a mode that was not carried over would show.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    IniFile ini(path);
    ini.WriteInteger("A", "k", 2);
    ini.Save();
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link to a backup kept elsewhere stays a link; the file it leads to gets the new text, in its
// own folder, whether the link is absolute, relative or leads through another link.
TEST_F(IniFileTest, SavingThroughASymbolicLinkReplacesTheFileItLeadsTo) {
    fs::create_directory(PathOf("kept"));
    const std::string target = WriteFixture("[A]\nk=1\n[B]\nother=7\n", "kept/target.ini");
    const struct {
        const char* link;
        // A relative target is resolved from the folder that holds the link, not from the working
        // directory.
        std::string leadsTo;
    } links[] = {
        {"absolute.ini", target},
        {"relative.ini", "kept/target.ini"},
        {"chained.ini", "absolute.ini"},
    };
    // The value goes 2, 3, 4, so each round expects a text that the round before did not leave,
    // and a save that did nothing would be noticed.
    int32_t value = 2;
    for (const auto& l : links) {
        // The order of the rows matters: "chained.ini" leads to "absolute.ini", which the first
        // round made.
        fs::create_symlink(l.leadsTo, PathOf(l.link));
        IniFile ini(PathOf(l.link));
        ini.WriteInteger("A", "k", value);
        ini.Save();
        // Renaming a new file onto the link's own path would turn the link into a regular file and
        // leave the target stale.
        EXPECT_TRUE(fs::is_symlink(PathOf(l.link))) << l.link;
        EXPECT_EQ(ReadBack(target), "[A]\nk=" + std::to_string(value) + "\n[B]\nother=7\n") << l.link;
        ++value;
    }
    // The target's folder holds the target alone, so no temporary file was left there either.
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(PathOf("kept")), fs::directory_iterator())), 1u);
}

// A link to a file not made yet: the file appears where the link leads, and the link stays.
TEST_F(IniFileTest, SavingThroughADanglingLinkCreatesItsTarget) {
    // The folder must exist, because a save does not create folders; only the file inside it is
    // missing.
    fs::create_directory(PathOf("kept"));
    fs::create_symlink("kept/new.ini", PathOf("link.ini"));
    IniFile ini(PathOf("link.ini"));
    ini.WriteInteger("A", "k", 1);
    ini.Save();
    EXPECT_TRUE(fs::is_symlink(PathOf("link.ini")));
    EXPECT_EQ(ReadBack(PathOf("kept/new.ini")), "[A]\nk=1\n");
}

// The user may write the file but not the folder the new file must be made in: the message says so.
TEST_F(IniFileTest, AFolderThatStopsTheSaveIsNamedAsTheCause) {
    const std::string path = WriteFixture("[A]\nk=1\n");
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Others may write the file itself, so naming the file as the obstacle would mislead the user.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
    const std::string folder = folder_.string();
    EXPECT_TRUE(RunUnprivileged([&] { return SaveRefusedSaying(path, {"folder '" + folder + "'"}); }));
    EXPECT_EQ(ReadBack(path), "[A]\nk=1\n");
}

// A file saved by root (sudo) for its owner stays the owner's, with its group and mode.
TEST_F(IniFileTest, SaveKeepsTheOwnerAndGroupOfTheReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string path = WriteFixture("[A]\nk=1\n");
    // Both ids differ from those of root, so a new file that was not handed over would show up in
    // the checks below.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    IniFile ini(path);
    ini.WriteInteger("A", "k", 2);
    ini.Save();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBack(path), "[A]\nk=2\n");
}

// A user who may write a colleague's file but cannot hand a new file to that colleague writes
// the file itself: it stays the colleague's, with its mode, and no copy is left beside it.
TEST_F(IniFileTest, AFileWhoseOwnerCannotBeHandedOverIsWrittenInPlace) {
    const fs::perms all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    // The folder lets the other user create files, so making the copy succeeds and giving it to
    // the owner is the step that cannot.
    fs::permissions(folder_, all);
    const std::string path = WriteFixture("[A]\nk=1\n[B]\nother=7\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
    struct stat before {};
    // Taken before the save as the reference for owner, group and mode.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_TRUE(RunUnprivileged([&] {
        IniFile ini(path);
        ini.WriteInteger("A", "k", 2);
        try {
            ini.Save();
        } catch (const IniWriteError&) {
            return false;
        }
        return true;
    }));
    EXPECT_EQ(ReadBack(path), "[A]\nk=2\n[B]\nother=7\n");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(FilesInFolder(), 1u) << "the copy beside it is gone";
}

// A profile an editor saved as UTF-16 is read as such and written back as it came; zero bytes
// without a byte order mark are no text the program reads, so nothing is added to them.
TEST_F(IniFileTest, Utf16FilesAreReadAndWrittenBackInUtf16) {
    const struct {
        const char* name;
        std::string mark;
        ByteOrder order;
    } cases[] = {{"little endian", "\xFF\xFE", ByteOrder::LittleEndian},
                 {"big endian", "\xFE\xFF", ByteOrder::BigEndian}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last character of the comment takes four bytes in UTF-8, so it lies beyond U+FFFF
        // and needs a surrogate pair in UTF-16, while the two before it take one unit each.
        const std::string text = "[USART_PARA]\r\nbaudrate=2\r\n; 串口 \xF0\x9F\x94\x8C\r\n";
        const std::string path = WriteFixture(c.mark + Utf8ToUtf16(text, c.order), "utf16.ini");
        IniFile ini(path);
        // Stops at once with the reason, as the checks below mean nothing for a file that was not
        // read.
        ASSERT_TRUE(ini.WasRead()) << ini.UnreadReason();
        EXPECT_EQ(ini.ReadInteger("USART_PARA", "baudrate", 0), 2);
        ini.WriteInteger("USART_PARA", "check", 1);
        ini.Save();
        EXPECT_EQ(ReadBack(path),
                  c.mark + Utf8ToUtf16("[USART_PARA]\r\nbaudrate=2\r\n; 串口 \xF0\x9F\x94\x8C\r\ncheck=1\r\n", c.order));
    }
    // In UTF-16 an ASCII character has a zero byte, for example 5B 00 for '[' in little endian,
    // and that is what gives this file away without its mark.
    const std::string noMark = WriteFixture(Utf8ToUtf16("[USART_PARA]\nbaudrate=2\n", ByteOrder::LittleEndian), "bare.ini");
    IniFile bare(noMark);
    EXPECT_FALSE(bare.WasRead());
    EXPECT_NE(bare.UnreadReason().find("zero bytes"), std::string::npos) << bare.UnreadReason();
    bare.WriteInteger("USART_PARA", "baudrate", 4);
    EXPECT_THROW(bare.Save(), IniWriteError);
    EXPECT_EQ(ReadBack(noMark), Utf8ToUtf16("[USART_PARA]\nbaudrate=2\n", ByteOrder::LittleEndian));
    // The length 4 is given because the bytes contain a zero, at which a plain C string would end.
    // Read low byte first, 00 DC is the unit 0xDC00.
    const std::string broken = WriteFixture(std::string("\xFF\xFE\x00\xDC", 4), "broken.ini");  // a lone low surrogate
    EXPECT_FALSE(IniFile(broken).WasRead());
}

// Text read elsewhere is not saved over a file that could not be read: that file's lines would
// be lost as surely as by saving it empty.
TEST_F(IniFileTest, SaveAsLeavesATargetThatCouldNotBeReadAsItWas) {
    const std::string large = "[A]\nk=1\n" + std::string(IniFile::kMaxFileBytes, ';');
    const std::string target = WriteFixture(large, "large.ini");
    const std::string source = WriteFixture("[A]\nk=5\n", "small.ini");
    try {
        // The source is small and was read, so the size named in the error has to be that of the
        // target.
        IniFile(source).SaveAs(target);
        ADD_FAILURE() << "saved";
    } catch (const IniWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadBack(target), large);
}

}  // namespace
}  // namespace veltro9
