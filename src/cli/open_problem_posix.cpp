/*
 * Explains a failed open by testing the device path in turn: missing, no permission, wrong kind of
 * file, no line settings. The first test that matches gives the message, and a path that passes
 * them all is reported as possibly in use.
 */
#include "open_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/port_name.h"

namespace veltro9::cli {
namespace {

std::string KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a file";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "not a character device";
}

// Whether the device takes a line's settings, as every serial port and pseudo-terminal does.
bool IsTerminal(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal; O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;  // cannot tell: busy or locked, said by the caller
    termios line{};
    const bool terminal = ::tcgetattr(fd, &line) == 0;
    ::close(fd);
    return terminal;
}

}  // namespace

std::string OpenProblem(const std::string& port) {
    const std::string path = DevicePathForPort(port);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "port " + port + " does not exist (" + path + "; see 'veltro9-cli ports')";
    // Only EACCES counts as a permission problem; other access failures fall through to the tests
    // below.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        return "no permission to use port " + port + " (" + path +
               "): add your user to the 'dialout' group (sudo usermod -aG dialout $USER) and log in again";
    if (!S_ISCHR(info.st_mode)) return path + " is not a serial device (" + KindOfFile(info.st_mode) + ")";
    // Runs after the S_ISCHR test, so a pipe or folder is never opened here; /dev/null on Linux
    // gets this far and is reported as 1:3.
    if (!IsTerminal(path))
        return path + " is not a serial device: a character device (" + std::to_string(major(info.st_rdev)) + ":" +
               std::to_string(minor(info.st_rdev)) + ") that takes no line settings";
    return "cannot open port " + port + " (" + path + "): it may be in use by another program";
}

}  // namespace veltro9::cli
