#pragma once
// veltro9-cli run as a script runs it: arguments in, exit status and both outputs back.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace veltro9::cli::test {

struct CliRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

enum class As { CurrentUser, Unprivileged };

CliRun RunCli(const std::vector<std::string>& args, As user = As::CurrentUser);
// The exit status and both outputs, for a failed expectation's message.
inline std::string Describe(const CliRun& run) {
    return "exit " + std::to_string(run.status) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}
// outputPath for a standard output that is a pipe whose reader has gone (`| head -1` after its line).
inline constexpr char kClosedPipe[] = "<closed pipe>";
// With its standard output going to outputPath (for example /dev/full) instead of being taken.
CliRun RunCliWithOutputTo(const std::vector<std::string>& args, const char* outputPath);

// Runs it, calls `act` with its process id once `ready()` holds, and waits for it to end.
CliRun RunCliAndAct(const std::vector<std::string>& args, const std::function<bool()>& ready,
                    const std::function<void(pid_t)>& act);

}  // namespace veltro9::cli::test
