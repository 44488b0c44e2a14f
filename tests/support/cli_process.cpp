#include "cli_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <sstream>
#include <string>

namespace veltro9::cli::test {
namespace {

std::string ReadAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

struct Started {
    pid_t pid;
    std::FILE* out;
    std::FILE* err;
};

Started Start(const std::vector<std::string>& args, As user, const char* outputPath = nullptr) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::vector<char*> argv{const_cast<char*>(VELTRO9_CLI_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Change journals of the tests' runs stay among the runs of one test process, never in the
    // user's own state folder, where another program's would be told of (or refuse a restore).
    // Made before the fork: the child of a threaded process may not allocate.
    const bool ownState = std::getenv("XDG_STATE_HOME") != nullptr;
    const std::string state = "XDG_STATE_HOME=" + std::string(P_tmpdir) + "/veltro9-cli-state-" +
                              std::to_string(::getpid()) + "-" + std::to_string(user == As::Unprivileged ? 65534 : ::geteuid());
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    if (!ownState) envp.push_back(const_cast<char*>(state.c_str()));
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        int pipeEnds[2];
        if (outputPath && std::string(outputPath) == kClosedPipe) {
            if (::pipe(pipeEnds) != 0 || ::dup2(pipeEnds[1], STDOUT_FILENO) < 0) ::_exit(126);
            ::close(pipeEnds[0]);
        } else if (outputPath) {
            const int output = ::open(outputPath, O_WRONLY);
            if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(126);
        }
        // Root may open any device; "nobody" may not.
        if (user == As::Unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::execve(VELTRO9_CLI_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    return {child, out, err};
}

CliRun Finish(const Started& started, int status) {
    CliRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(started.out);
    run.err = ReadAll(started.err);
    return run;
}

CliRun Finish(const Started& started) {
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    return Finish(started, status);
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, As user) { return Finish(Start(args, user)); }

CliRun RunCliWithOutputTo(const std::vector<std::string>& args, const char* outputPath) {
    return Finish(Start(args, As::CurrentUser, outputPath));
}

CliRun RunCliAndAct(const std::vector<std::string>& args, const std::function<bool()>& ready,
                    const std::function<void(pid_t)>& act) {
    const Started started = Start(args, As::CurrentUser);
    // Polled with a generous limit, after which it acts all the same: the run must end.
    for (int poll = 0; poll < 1500 && !ready(); ++poll) ::usleep(10000);
    act(started.pid);
    // A run that did not end by the act is ended here, after a generous while: a signal of its own
    // would be taken in place of the act's.
    int status = 0;
    for (int poll = 0; poll < 3000; ++poll) {
        if (::waitpid(started.pid, &status, WNOHANG) == started.pid) return Finish(started, status);
        ::usleep(10000);
    }
    ::kill(started.pid, SIGINT);
    return Finish(started);
}

}  // namespace veltro9::cli::test
