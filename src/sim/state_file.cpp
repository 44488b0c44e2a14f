#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace veltro9::sim {

namespace {
constexpr const char* kHeader = "# veltro9-sim stored parameters: register=value";

bool ParseField(const std::string& text, long max, long& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out <= max;
}

std::string WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::strerror(errno);
        written += static_cast<size_t>(n);
    }
    return "";
}

std::string Shortened(const std::string& line) {
    constexpr size_t kShown = 60;
    return line.size() <= kShown ? line : line.substr(0, kShown) + "...";
}

// Reads the whole file, refusing what is not a regular file or is larger than any state file
// can be: a device or a FIFO given by mistake must neither hang the start nor fill the memory.
std::string ReadBounded(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? "" : path + ": " + std::strerror(errno);
    struct stat info {};
    std::string error;
    if (::fstat(fd, &info) != 0)
        error = path + ": " + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = path + ": not a regular file";
    char chunk[4096];
    while (error.empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = path + ": " + std::strerror(errno);
        if (n <= 0) break;
        text.append(chunk, size_t(n));
        if (text.size() > kStateFileBytesAtMost)
            error = path + ": larger than " + std::to_string(kStateFileBytesAtMost) + " bytes, not a state file";
    }
    ::close(fd);
    return error;
}
}  // namespace

std::string ReadStateFile(const std::string& path, std::vector<RegisterValue>& values) {
    values.clear();
    std::string text;
    if (const std::string error = ReadBounded(path, text); !error.empty()) return error;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        long address = 0, value = 0;
        if (equals == std::string::npos || !ParseField(line.substr(0, equals), kRegisterCount - 1, address) ||
            !ParseField(line.substr(equals + 1), 65535, value))
            return path + ":" + std::to_string(number) + ": expected register=value, found '" + Shortened(line) + "'";
        values.push_back({static_cast<uint16_t>(address), static_cast<uint16_t>(value)});
    }
    return "";
}

std::string WriteStateFile(const std::string& path, const std::vector<RegisterValue>& values) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& item : values) text += std::to_string(item.address) + "=" + std::to_string(item.value) + "\n";

    std::error_code ignored;  // a missing folder shows up as the failing open below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return temporary + ": " + std::strerror(errno);
    std::string error = WriteAll(fd, text);
    if (error.empty() && ::fsync(fd) != 0) error = std::strerror(errno);
    if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return path + ": " + error;
    }
    return "";
}

}  // namespace veltro9::sim
