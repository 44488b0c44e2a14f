// The INI file's own calls on Windows: reading, the replace through a temporary file, the refusals
// that keep the old file whole, and UTF-8 paths that Windows takes as UTF-16.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/ini_file.h"

namespace {
using veltro9::IniFile;
using veltro9::IniWriteError;
namespace fs = std::filesystem;

// Gives each test an empty folder of its own under the system's temporary folder. The process
// number and the test's name are both in its name, so tests running side by side don't share
// files.
class IniFileWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  fs::u8path("veltro9-ini-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left under the same name by an earlier run would upset the file counts.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        // A read-only attribute, as one test sets, can make Windows refuse the deletion, so it is
        // cleared first.
        for (const auto& entry : fs::directory_iterator(folder_, ec))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_, ec);
    }
    std::string PathOf(const std::string& utf8Name) const { return (folder_ / fs::u8path(utf8Name)).u8string(); }
    std::string WriteFixture(const std::string& text, const std::string& name = "paraset.ini") const {
        // Binary mode keeps "\r\n" and "\n" as given. The unnamed stream closes at the end of this
        // statement, so the text is on disk before the path is returned.
        std::ofstream(fs::u8path(PathOf(name)), std::ios::binary) << text;
        return PathOf(name);
    }
    static std::string ReadBack(const std::string& path) {
        std::ifstream in(fs::u8path(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts direct entries, folders included, so a leftover temporary file shows up as one too
    // many.
    size_t FilesInFolder() const {
        return size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

// Saved in place, every other line and the CRLF endings kept; under a Chinese name too.
TEST_F(IniFileWindowsTest, SaveReplacesTheFileAndKeepsItsLines) {
    for (const char* name : {"paraset.ini", "\xE9\xA9\xB1\xE5\x8A\xA8\xE5\x99\xA8.ini"}) {
        const std::string path = WriteFixture("; kept\r\n[USART_PARA]\r\nbaudrate=1\r\ncheck=0\r\n", name);
        IniFile ini(path);
        ASSERT_TRUE(ini.WasRead()) << name;
        ini.WriteInteger("USART_PARA", "baudrate", 4);
        ini.Save();
        EXPECT_EQ(ReadBack(path), "; kept\r\n[USART_PARA]\r\nbaudrate=4\r\ncheck=0\r\n") << name;
        // A fresh object reads from disk, and the other letter case shows that section and key are
        // found regardless of case.
        EXPECT_EQ(IniFile(path).ReadInteger("usart_para", "BAUDRATE", 0), 4) << name;
    }
    // One file from each pass of the loop.
    EXPECT_EQ(FilesInFolder(), 2u);  // no temporary file left beside them
}

TEST_F(IniFileWindowsTest, MissingFileReadsAsMissingAndSaveCreatesIt) {
    const std::string path = PathOf("new.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.FileOrigin(), IniFile::Origin::Missing);
    ini.WriteInteger("A", "k", 7);
    ini.Save();
    EXPECT_EQ(ReadBack(path), "[A]\nk=7\n");
}

// Each refusal names the target and leaves the old file (or folder) as it was, with no temporary
// file beside it.
TEST_F(IniFileWindowsTest, RefusedSavesLeaveEverythingAsItWas) {
    const std::string readOnly = WriteFixture("[A]\nk=1\n", "read-only.ini");
    ::SetFileAttributesW(fs::u8path(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string folderInTheWay = PathOf("folder.ini");
    fs::create_directory(fs::u8path(folderInTheWay));
    // The parent folder is never created, so the target cannot be either.
    const std::string missingFolder = PathOf("missing\\paraset.ini");
    // Two here: read-only.ini and folder.ini.
    const size_t before = FilesInFolder();
    for (const std::string& target : {readOnly, folderInTheWay, missingFolder}) {
        // source.ini is never on disk, so the object holds only k=2; a wrongly replaced target
        // would differ from k=1.
        IniFile ini(PathOf("source.ini"));
        ini.WriteInteger("A", "k", 2);
        try {
            ini.SaveAs(target);
            // Records the failure without leaving the test, so the remaining targets are still
            // tried.
            ADD_FAILURE() << target << " was replaced";
        } catch (const IniWriteError& error) {
            EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(ReadBack(readOnly), "[A]\nk=1\n");
    EXPECT_TRUE(fs::is_directory(fs::u8path(folderInTheWay)));
    EXPECT_EQ(FilesInFolder(), before);
}

TEST_F(IniFileWindowsTest, AFileAboveTheLimitIsNotReadAndNotReplaced) {
    // One byte over the limit, the smallest size that must be refused.
    const std::string path = WriteFixture(std::string(IniFile::kMaxFileBytes + 1, ';'));
    IniFile ini(path);
    EXPECT_EQ(ini.FileOrigin(), IniFile::Origin::TooLarge);
    // The content was not read, so saving would replace it with nearly nothing.
    EXPECT_THROW(ini.Save(), IniWriteError);
    EXPECT_EQ(ReadBack(path).size(), IniFile::kMaxFileBytes + 1);
}

}  // namespace
