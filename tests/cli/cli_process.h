#pragma once
// veltro9-cli run as a script runs it: arguments in, exit status and both outputs back.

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

// Runs it, sends SIGINT (the operator's Ctrl+C) once `ready` holds, and waits for it to end.
CliRun RunCliUntilInterrupted(const std::vector<std::string>& args, bool (*ready)(const std::string& arg),
                              const std::string& readyArg);

}  // namespace veltro9::cli::test
