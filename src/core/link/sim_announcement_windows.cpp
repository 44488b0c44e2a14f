#include "link/sim_announcement.h"
#include "link/sim_announcement_io.h"

#include <windows.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <system_error>

// The simulated driver serves Modbus TCP only on Windows: it announces its tcp://127.0.0.1:PORT in
// the user's own local application data, which no other user can write.
namespace veltro9 {
namespace fs = std::filesystem;

namespace {

// The folder as UTF-8 (the rest of the program's paths are), from the environment's UTF-16.
std::string Utf8Environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value && *value ? fs::path(value).u8string() : std::string();
}

// Windows hands a gone process's number to the next one soon: the announcement counts only while
// the process of that number runs the simulator.
bool ProcessRunsTheSimulator(long pid) {
    if (pid <= 0) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return false;
    DWORD code = 0;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
                         ::QueryFullProcessImageNameW(process, 0, image, &size);
    ::CloseHandle(process);
    if (!running) return false;
    std::wstring name = fs::path(std::wstring(image, size)).filename().wstring();
    for (wchar_t& c : name) c = wchar_t(::towlower(c));
    return name == L"veltro9-sim.exe";
}

bool IsLocalTcpAddress(const std::string& text) { return text.rfind("tcp://127.0.0.1:", 0) == 0; }

}  // namespace

std::string SimAnnouncementDir() {
    if (const std::string dir = Utf8Environment(L"VELTRO9_SIM_DIR"); !dir.empty()) return dir;
    const std::string local = Utf8Environment(L"LOCALAPPDATA");
    return local.empty() ? std::string() : (fs::u8path(local) / "veltro9-sim").u8string();
}

std::string WriteSimAnnouncement(const std::string& address) {
    const std::string dir = SimAnnouncementDir();
    if (dir.empty()) return "";
    std::error_code ec;
    fs::create_directories(fs::u8path(dir), ec);
    const fs::path file = fs::u8path(dir) / (std::to_string(long(::GetCurrentProcessId())) + ".port");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << address << '\n';
    out.close();
    return out ? file.u8string() : "";
}

namespace announcement {

std::string FolderToRead() { return SimAnnouncementDir(); }

bool FileCounts(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

bool SimulatorRunning(long pid) { return ProcessRunsTheSimulator(pid); }

bool PortUsable(const std::string& port) { return IsLocalTcpAddress(port); }

}  // namespace announcement

}  // namespace veltro9
