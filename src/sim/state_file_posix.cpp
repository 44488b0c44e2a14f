/*
 * Reads and replaces the state file with POSIX descriptors. Reading checks and bounds the file
 * through the one descriptor it opened. Replacing runs in a fixed order: write the temporary, sync
 * it, close it, rename it; the first failure skips the rename, removes the temporary and is
 * returned with the path.
 */
#include "state_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "state_file.h"

namespace veltro9::sim {

namespace {
// write may take only part of the text, so the loop goes on from the bytes already taken; a signal
// before any were taken just repeats the call.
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
}  // namespace

std::string ReadBounded(const std::string& path, std::string& text) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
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
        // Measured on the bytes read, so a file that grows meanwhile is still stopped: 16 full
        // chunks make 65536 bytes and pass, one byte more is refused.
        if (text.size() > kStateFileBytesAtMost)
            error = path + ": larger than " + std::to_string(kStateFileBytesAtMost) + " bytes, not a state file";
    }
    ::close(fd);
    return error;
}

std::string ReplaceFileText(const std::string& path, const std::string& text) {
    std::error_code ignored;  // a missing folder shows up as the failing open below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return temporary + ": " + std::strerror(errno);
    std::string error = WriteAll(fd, text);
    // Synced before the rename, or a crash could leave the new name on data that never reached the
    // disk.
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
