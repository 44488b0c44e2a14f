// The program binary itself: what happens to the operator's settings when it is told to stop.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "modbus/worker.h"

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The worker thread is started when the window is shown, after the signal handling is in place.
bool WorkerRunning(pid_t pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string name = ReadFile(task.path() / "comm");
        if (name.rfind(veltro9::WorkerThread::kThreadName, 0) == 0) return true;
    }
    return false;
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

class ProgramStop : public ::testing::TestWithParam<int> {};

// A damaged value is written back as the window shows it only if the window was closed properly.
TEST_P(ProgramStop, SignalClosesTheWindowAndKeepsTheSettings) {
    const fs::path folder = fs::temp_directory_path() / ("veltro9-program-" + std::to_string(::getpid()) +
                                                         "-" + std::to_string(GetParam()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    const fs::path program = folder / "veltro9";
    fs::copy_file(VELTRO9_PROGRAM_BINARY, program);
    std::ofstream(folder / "paraset.ini") << "[USART_PARA]\nbaudrate=3\ncheck=abc\n";

    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("HOME", (folder / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "home").c_str(), 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return WorkerRunning(child); })) << "the window never came up";
    ::kill(child, GetParam());
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; })) << "did not stop";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(folder / "paraset.ini"), "[USART_PARA]\nbaudrate=3\ncheck=0\n");
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
