/*
 * Collects the ports that running simulators have announced. A directory entry must pass the
 * platform's file check, be named by a process number and belong to a running simulator before its
 * first line is read. An entry that fails any step is skipped without an error.
 */
#include "link/sim_announcement.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "link/sim_announcement_io.h"

namespace veltro9 {
namespace fs = std::filesystem;

namespace {

// The process number a file "<pid>.port" is named by; nothing for any other name.
std::optional<long> PidOfName(const std::string& stem) {
    char* end = nullptr;
    const long pid = std::strtol(stem.c_str(), &end, 10);
    // The whole stem must be a number: "12a" stops at the 'a' and is refused.
    if (end == stem.c_str() || *end != '\0') return std::nullopt;
    return pid;
}

}  // namespace

std::vector<SimAnnouncement> ReadSimAnnouncements() {
    std::vector<SimAnnouncement> found;
    const std::string dir = announcement::FolderToRead();
    if (dir.empty()) return found;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir), ec)) {
        if (entry.path().extension() != ".port" || !announcement::FileCounts(entry.path())) continue;
        const std::optional<long> pid = PidOfName(entry.path().stem().u8string());
        if (!pid || !announcement::SimulatorRunning(*pid)) continue;
        std::ifstream in(entry.path());
        std::string port;
        if (!std::getline(in, port)) continue;
        if (!port.empty() && port.back() == '\r') port.pop_back();  // a file written with CRLF
        if (announcement::PortUsable(port)) found.push_back({*pid, port});
    }
    return found;
}

}  // namespace veltro9
