// The simulator's announcement on Windows: its tcp:// address written under its process number, the
// files a reader must skip, and the folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "link/sim_announcement.h"

namespace {
using veltro9::ReadSimAnnouncements;
using veltro9::SimAnnouncementDir;
using veltro9::WriteSimAnnouncement;
namespace fs = std::filesystem;

class SimAnnouncementWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("veltro9-announce-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(folder_);
        _putenv_s("VELTRO9_SIM_DIR", folder_.string().c_str());
    }
    void TearDown() override {
        _putenv_s("VELTRO9_SIM_DIR", "");
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> addresses;
        for (const auto& found : ReadSimAnnouncements()) addresses.push_back(found.devicePath);
        return addresses;
    }
    void WriteEntry(const std::string& name, const std::string& text) const {
        fs::create_directories(folder_);
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    fs::path folder_;
};

// The simulator's own reading back is scripts/windows.sh's (the window lists veltro9-sim.exe):
// here every process is a test's, which must not count.
TEST_F(SimAnnouncementWindowsTest, TheAddressIsWrittenUnderTheProcessNumber) {
    const std::string file = WriteSimAnnouncement("tcp://127.0.0.1:1502");
    EXPECT_EQ(fs::path(file), folder_ / (std::to_string(::GetCurrentProcessId()) + ".port"));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "tcp://127.0.0.1:1502\n");
}

// A process number is soon another program's on Windows: a running process that is not the
// simulator counts no more than one that is gone, or a file of another kind.
TEST_F(SimAnnouncementWindowsTest, WhatIsNotARunningSimulatorIsSkipped) {
    WriteEntry(std::to_string(::GetCurrentProcessId()) + ".port", "tcp://127.0.0.1:1502\r\n");
    WriteEntry("4000000.port", "tcp://127.0.0.1:1503\n");  // no such process
    WriteEntry("notapid.port", "tcp://127.0.0.1:1504\n");
    fs::create_directories(folder_ / "4000004.port");
    EXPECT_TRUE(Listed().empty());
}

TEST(SimAnnouncementWindowsDirTest, LivesInTheUsersLocalApplicationData) {
    _putenv_s("VELTRO9_SIM_DIR", "");
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(fs::u8path(SimAnnouncementDir()), fs::path(local) / "veltro9-sim");
}

}  // namespace
