#include "link/sim_announcement.h"
#include "link/sim_announcement_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace veltro9 {
namespace fs = std::filesystem;

namespace {

// Another user of the machine could create a folder of that name first, or a link to one of
// theirs: announcements are trusted only in a real folder of ours that no one else may write.
bool OwnPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OwnRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

bool ProcessAlive(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::string SimAnnouncementDir() {
    if (const char* dir = std::getenv("VELTRO9_SIM_DIR"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && OwnPrivateFolder(runtime))
        return std::string(runtime) + "/veltro9-sim";
    return "/tmp/veltro9-sim-" + std::to_string(static_cast<long>(getuid()));
}

std::string WriteSimAnnouncement(const std::string& devicePath) {
    const std::string dir = SimAnnouncementDir();
    // Made private at birth; a folder that was already there is used only if it is ours alone.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (!OwnPrivateFolder(dir)) return "";
    const std::string file = dir + "/" + std::to_string(static_cast<long>(getpid())) + ".port";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "";
    const std::string line = devicePath + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written ? file : "";
}

namespace announcement {

std::string FolderToRead() {
    const std::string dir = SimAnnouncementDir();
    return OwnPrivateFolder(dir) ? dir : std::string();
}

bool FileCounts(const fs::path& file) { return OwnRegularFile(file.string()); }

bool SimulatorRunning(long pid) { return ProcessAlive(pid); }

bool PortUsable(const std::string& port) {
    std::error_code ec;
    return !port.empty() && fs::exists(port, ec);
}

}  // namespace announcement

}  // namespace veltro9
