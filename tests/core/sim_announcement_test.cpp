/*
 * Checks announcement files, each named after a process id and holding a device path, and the
 * choice of their folder. The fixture redirects that folder through VELTRO9_SIM_DIR into a scratch
 * folder, then writes with WriteSimAnnouncement and looks for the device with
 * ReadSimAnnouncements. Other tests prepare folders and entries that must be refused. The
 * environment belongs to the whole process, so these tests cannot run in parallel threads.
 */
#include "link/sim_announcement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace veltro9 {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// A scratch folder with the announcement folder pointed at `announce` inside it for one test.
class SimAnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        scratch = fs::temp_directory_path() / ("veltro9-announce-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::permissions(scratch, fs::perms::owner_all);
        device = scratch / "pty-sim";
        std::ofstream(device).put('\n');
        ::setenv("VELTRO9_SIM_DIR", Announce().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELTRO9_SIM_DIR");
        fs::remove_all(scratch);
    }

    // SetUp does not create this folder: the writer must do so itself, or a FolderCase prepares it
    // first.
    std::string Announce() const { return (scratch / "announce").string(); }
    std::string OwnFile() const { return Announce() + "/" + std::to_string(::getpid()) + ".port"; }
    // Bypasses WriteSimAnnouncement, so an entry can be placed where the writer would refuse.
    void WriteEntry(const fs::path& path) const { std::ofstream(path) << device.string() << '\n'; }
    bool Listed() const {
        for (const SimAnnouncement& found : ReadSimAnnouncements())
            if (found.devicePath == device.string()) return true;
        return false;
    }

    fs::path scratch;
    fs::path device;
};

TEST_F(SimAnnouncementTest, WrittenIntoAPrivateFolderAndReadBack) {
    const std::string file = WriteSimAnnouncement(device.string());
    EXPECT_EQ(file, OwnFile());
    // Equality, not a mask: any permission for group or others fails the test.
    EXPECT_EQ(fs::status(Announce()).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(Listed());
}

// The folder of the announcements as another user of the machine might have prepared it.
struct FolderCase {
    const char* name;
    // Returns void because ASSERT_EQ is allowed only in functions that do.
    void (*prepare)(const std::string& announce, const fs::path& scratch);
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

const FolderCase kForeignFolders[] = {
    {"OwnedByAnotherUser",
     [](const std::string& announce, const fs::path&) {
         fs::create_directory(announce);
         ASSERT_EQ(::chown(announce.c_str(), kOtherUser, kOtherUser), 0);
     }},
    {"SymbolicLinkToAFolder",
     [](const std::string& announce, const fs::path& scratch) {
         fs::create_directory(scratch / "elsewhere");
         fs::create_directory_symlink(scratch / "elsewhere", announce);
     }},
    {"WritableByOthers",
     [](const std::string& announce, const fs::path&) {
         fs::create_directory(announce);
         // Set separately because the umask would trim the mode of a newly created folder.
         fs::permissions(announce, fs::perms::all);
     }},
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second Test base
// beside the fixture's.
class ForeignFolderTest : public SimAnnouncementTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ForeignFolderTest, IsNeitherWrittenNorRead) {
    if (::geteuid() != 0 && std::string(GetParam().name) == "OwnedByAnotherUser")
        GTEST_SKIP() << "needs root to give a folder away";
    GetParam().prepare(Announce(), scratch);
    // An empty path is how the writer reports a refusal.
    EXPECT_EQ(WriteSimAnnouncement(device.string()), "");
    WriteEntry(OwnFile());  // planted by whoever controls the folder
    EXPECT_FALSE(Listed());
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignFolderTest, ::testing::ValuesIn(kForeignFolders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimAnnouncementTest, OnlyRegularFilesOfTheUserCount) {
    // Lets the writer create a private folder, so the refusals below come from the entry and not
    // from its folder.
    ASSERT_NE(WriteSimAnnouncement(device.string()), "");
    fs::remove(OwnFile());
    WriteEntry(scratch / "target.port");
    // The target is a well-formed entry, which leaves the link as the reason to pass it over.
    fs::create_symlink(scratch / "target.port", OwnFile());
    EXPECT_FALSE(Listed()) << "a symbolic link";

    fs::remove(OwnFile());
    fs::create_directory(OwnFile());
    EXPECT_FALSE(Listed()) << "a folder";

    fs::remove(OwnFile());
    WriteEntry(OwnFile());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(OwnFile().c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_FALSE(Listed()) << "a file of another user";
        // Ownership goes back to root so that the final check sees the user's own file again.
        ASSERT_EQ(::chown(OwnFile().c_str(), 0, 0), 0);
    }
    EXPECT_TRUE(Listed()) << "the user's own file";
}

// Without a runtime folder of the user's own, the folder in /tmp is named after the user.
TEST(SimAnnouncementDirTest, FallsBackToTmpWithoutAPrivateRuntimeFolder) {
    const std::string tmp = "/tmp/veltro9-sim-" + std::to_string(::getuid());
    ::unsetenv("VELTRO9_SIM_DIR");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedRuntime = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);  // everyone's, not the user's own
    EXPECT_EQ(SimAnnouncementDir(), tmp);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SimAnnouncementDir(), tmp);
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

}  // namespace
}  // namespace veltro9
