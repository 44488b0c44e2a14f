/*
 * Tests saving register values to a text file and loading them back, on real files in a scratch
 * folder. Both calls return an error text, empty on success, and loading fills a vector passed in
 * by the caller. Cases that expect nothing loaded start with a filled vector, so stale entries
 * left behind would show.
 */
#include "state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace veltro9::sim {
namespace {
namespace fs = std::filesystem;

class StateFile : public testing::Test {
protected:
    // The process id keeps test programs running at once apart; tests within one process reuse the
    // path, so the destructor must empty it.
    StateFile() : dir(fs::temp_directory_path() / ("veltro9-state-test-" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
    }
    ~StateFile() override { fs::remove_all(dir); }

    std::string Path() const { return (dir / "driver.state").string(); }
    // The unnamed stream closes at the end of the statement, so the text is written before a test
    // reads it.
    void WriteText(const std::string& text) const { std::ofstream(Path()) << text; }

    fs::path dir;
};

TEST_F(StateFile, RoundTripsAndLeavesNoTemporaryBehind) {
    const std::vector<RegisterValue> stored = {{40, 1000}, {45, 4}, {89, 65535}};
    ASSERT_EQ(WriteStateFile(Path(), stored), "");
    std::vector<RegisterValue> loaded;
    ASSERT_EQ(ReadStateFile(Path(), loaded), "");
    ASSERT_EQ(loaded.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(loaded[i].address, stored[i].address);
        EXPECT_EQ(loaded[i].value, stored[i].value);
    }
    // One entry is the state file itself; a leftover temporary would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(StateFile, SaveCreatesMissingFolders) {
    const std::string nested = (dir / "a" / "b" / "driver.state").string();
    ASSERT_EQ(WriteStateFile(nested, {{40, 5}}), "");
    std::vector<RegisterValue> loaded;
    ASSERT_EQ(ReadStateFile(nested, loaded), "");
    ASSERT_EQ(loaded.size(), 1u);
}

TEST_F(StateFile, MissingFileMeansFactorySettings) {
    std::vector<RegisterValue> loaded = {{40, 1}};
    EXPECT_EQ(ReadStateFile(Path(), loaded), "");
    EXPECT_TRUE(loaded.empty());
}

TEST_F(StateFile, BadLineIsReportedWithItsNumber) {
    // Two good lines precede each bad one, hence ":3:". 70000 exceeds 65535, and address 90 is
    // refused though 89 round-trips above.
    for (const char* bad : {"40=70000\n", "40\n", "x=1\n", "90=1\n", "40=-1\n", "40= 1\n"}) {
        WriteText(std::string("# header\n45=4\n") + bad);
        std::vector<RegisterValue> loaded;
        const std::string error = ReadStateFile(Path(), loaded);
        EXPECT_NE(error.find(":3:"), std::string::npos) << bad << " -> " << error;
    }
}

// A device, a FIFO or a folder given as the state file by mistake is refused at once, and a file
// too large to be one is not read whole into memory.
TEST_F(StateFile, RefusesWhatIsNotARegularFileOfStateFileSize) {
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big").string();
    std::ofstream(big) << std::string(kStateFileBytesAtMost + 1, '#');
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{"/dev/zero", "not a regular file"}, Case{fifo, "not a regular file"},
                          Case{dir.string(), "not a regular file"}, Case{big, "larger than"}}) {
        std::vector<RegisterValue> loaded = {{40, 1}};
        const std::string error = ReadStateFile(c.path, loaded);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << " -> " << error;
        EXPECT_TRUE(loaded.empty()) << c.path;
    }
}

TEST_F(StateFile, FailedSaveKeepsTheOldFile) {
    WriteText("40=1\n");
    // The name must match the temporary WriteStateFile uses, or the save succeeds. A folder blocks
    // even root, which file permissions would not.
    fs::create_directory(Path() + ".tmp" + std::to_string(::getpid()));  // the temporary cannot be created
    EXPECT_NE(WriteStateFile(Path(), {{40, 2}}), "");
    std::vector<RegisterValue> loaded;
    ASSERT_EQ(ReadStateFile(Path(), loaded), "");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].value, 1);
}

}  // namespace
}  // namespace veltro9::sim
