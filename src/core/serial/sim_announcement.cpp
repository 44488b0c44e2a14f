/*
 * Lets simulators and programs find each other through small files in one folder. Each writer
 * stores its device path in a file named after its process id, and the reader lists those whose
 * process still runs and whose device exists, so files left by ended processes are passed over,
 * not deleted.
 */
#include "serial/sim_announcement.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltro9 {
namespace fs = std::filesystem;

std::string SimAnnouncementDir() {
    if (const char* dir = std::getenv("VELTRO9_SIM_DIR"); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/veltro9-sim";
    return "/tmp/veltro9-sim-" + std::to_string(static_cast<long>(getuid()));
}

std::string WriteSimAnnouncement(const std::string& devicePath) {
    const fs::path dir = SimAnnouncementDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "";
    ::chmod(dir.c_str(), 0700);
    const fs::path file = dir / (std::to_string(static_cast<long>(getpid())) + ".port");
    std::ofstream out(file, std::ios::trunc);
    out << devicePath << '\n';
    out.close();
    // Tested after close, so a failed flush also gives an empty result.
    return out ? file.string() : "";
}

static bool ProcessAlive(long pid) {
    // Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does,
    // under another user. Zero and negative ids would address process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::vector<SimAnnouncement> ReadSimAnnouncements() {
    std::vector<SimAnnouncement> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SimAnnouncementDir(), ec)) {
        if (entry.path().extension() != ".port") continue;
        char* end = nullptr;
        const std::string stem = entry.path().stem().string();
        const long pid = std::strtol(stem.c_str(), &end, 10);
        if (end == stem.c_str() || *end != '\0' || !ProcessAlive(pid)) continue;
        std::ifstream in(entry.path());
        std::string device;
        if (!std::getline(in, device) || device.empty() || !fs::exists(device, ec)) continue;
        found.push_back({pid, device});
    }
    return found;
}

}  // namespace veltro9
