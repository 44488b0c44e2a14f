// The program binary itself: what happens to the operator's settings when it is told to stop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// The program copied into a folder of its own with a paraset.ini beside it, started as the
// operator starts it with a home of its own.
class ProgramStop : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("veltro9-program-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::copy_file(VELTRO9_PROGRAM_BINARY, folder / "veltro9");
        // A damaged value is written back as the window shows it only if the window was closed properly.
        std::ofstream(folder / "paraset.ini") << "[USART_PARA]\nbaudrate=3\ncheck=abc\n";
    }
    void TearDown() override {
        if (child > 0 && ::waitpid(child, nullptr, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        fs::remove_all(folder);
    }

    void Launch(const Environment& extra = {}) {
        const fs::path program = folder / "veltro9";
        child = ::fork();
        if (child == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("HOME", (folder / "home").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (folder / "home").c_str(), 1);
            for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // Sends the signal; true when the program then ended by itself with status 0.
    bool StopsCleanlyOn(int signal) {
        ::kill(child, signal);
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; })) return false;
        child = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string Paraset() const { return ReadFile(folder / "paraset.ini"); }

    // The operator of operator_at_start, told by `extra` what to do.
    static Environment Operator(Environment extra) {
        extra.push_back({"LD_PRELOAD", VELTRO9_OPERATOR_LIBRARY});
        // The preloaded operator comes before the sanitizer's runtime in the library list.
        extra.push_back({"ASAN_OPTIONS", std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                                             ":verify_asan_link_order=0"});
        return extra;
    }

    fs::path folder;
    pid_t child = -1;
};

// The window is shown after the signal handling is in place.
TEST_P(ProgramStop, SignalClosesTheWindowAndKeepsTheSettings) {
    const fs::path shown = folder / "shown";
    Launch(Operator({{"VELTRO9_TEST_SHOWN", shown.string()}}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(shown); })) << "the window never came up";
    EXPECT_TRUE(StopsCleanlyOn(GetParam()));
    EXPECT_EQ(Paraset(), "[USART_PARA]\nbaudrate=3\ncheck=0\n");
}

// The "通信超时！" box is up, without an owner, when the signal comes: the box must not keep the
// program alive.
TEST_P(ProgramStop, SignalEndsTheProgramWhileAMessageBoxIsUp) {
    const int device = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(device, 0);
    ASSERT_EQ(::grantpt(device) | ::unlockpt(device), 0);
    const fs::path boxes = folder / "boxes.txt";
    Launch(Operator({{"VELTRO9_TEST_PORT", ::ptsname(device)}, {"VELTRO9_TEST_BOXES", boxes.string()}}));
    // Nothing answers on the line: the read times out.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(boxes).find("通信超时！") != std::string::npos; }))
        << "no time-out box came up: " << ReadFile(boxes);
    EXPECT_TRUE(StopsCleanlyOn(GetParam()));
    EXPECT_EQ(Paraset(), "[USART_PARA]\nbaudrate=3\ncheck=0\n");
    ::close(device);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct InformationCase {
    const char* name;
    const char* command;  // run without a display: the answer must not need one
    const char* expected;
    bool whole;  // the output is exactly `expected`, else it only contains it
};
void PrintTo(const InformationCase& c, std::ostream* out) { *out << c.name; }

const InformationCase kInformationCases[] = {
    {"WindowVersion", VELTRO9_PROGRAM_BINARY " --version", "veltro9 " VELTRO9_VERSION "\n", true},
    {"WindowShortVersion", VELTRO9_PROGRAM_BINARY " -v", "veltro9 " VELTRO9_VERSION "\n", true},
    {"WindowHelp", VELTRO9_PROGRAM_BINARY " --help", "Usage: veltro9 [options]", false},
    // A Qt option read as short letters would hold a v and print the version instead of the help.
    {"WindowQtOptionIsNoShortOptions", VELTRO9_PROGRAM_BINARY " -reverse --help", "Usage: veltro9 [options]", false},
    {"SimulatorVersion", VELTRO9_SIM_BINARY " --version", "veltro9-sim " VELTRO9_VERSION "\n", true},
    {"CliVersion", VELTRO9_CLI_BINARY " --version", "veltro9-cli " VELTRO9_VERSION "\n", true},
    {"CliHelp", VELTRO9_CLI_BINARY " --help", "Exit status:\n  0  success", false},
};

class ProgramInformation : public ::testing::TestWithParam<InformationCase> {};

TEST_P(ProgramInformation, IsPrintedWithoutADisplayAndExitsZero) {
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + GetParam().command + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> chunk{};
    while (const size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    if (GetParam().whole)
        EXPECT_EQ(output, GetParam().expected);
    else
        EXPECT_NE(output.find(GetParam().expected), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramInformation, ::testing::ValuesIn(kInformationCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
