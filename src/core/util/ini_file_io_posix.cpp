#include "util/ini_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltro9::ini_file_io {
namespace {

using ini_file_io::ThrowWriteError;

std::string SystemReason(int error) { return std::strerror(error); }

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    ThrowWriteError(path, SystemReason(error));
}

void WriteAll(int fd, const std::string& text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowWriteError(path, n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename would replace a file the user may not write, since only the folder's permission
// counts for it. A file that no one may write stays so even for a user who may write anything.
// 0 when the target may be replaced (or does not exist), else the reason.
int ReplaceRefusal(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (::access(target.c_str(), W_OK) != 0) return errno;
    return (info.st_mode & 0222) == 0 ? EACCES : 0;
}

constexpr int kMaxLinksFollowed = 40;  // as the kernel's own limit

// The file a path leads to through any symbolic links, which need not exist yet (a dangling
// link names where it is to be made). A relative link is taken from the link's own folder.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int followed = 0; followed < kMaxLinksFollowed; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) ThrowWriteError(path, errno);
        target.resize(static_cast<size_t>(length));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    ThrowWriteError(path, ELOOP);
}

// Gives the new file the owner and group of the one it replaces; false when this user may not
// (a colleague's group-writable file): the new file would be handed to this user.
bool KeepOwner(int fd, const struct stat& replaced, const std::string& target) {
    struct stat created {};
    if (::fstat(fd, &created) != 0) ThrowWriteError(target, errno);
    if (created.st_uid == replaced.st_uid && created.st_gid == replaced.st_gid) return true;
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) return true;
    if (errno == EPERM) return false;
    ThrowWriteError(target, "its owner and group cannot be kept (" + SystemReason(errno) + ")");
}

// A new file holding `text` in `folder`, synced; its path, or "" with errno set.
std::string WriteNewFileIn(const std::string& folder, const std::string& text, const std::string& target) {
    std::string path = folder + "/.ini-save-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    try {
        WriteAll(fd, text, target);
        if (::fsync(fd) != 0) ThrowWriteError(target, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    ::close(fd);
    return path;
}

// Writes `text` over the file itself, which keeps its owner, group and mode. A copy of what it
// held stays beside it until the new text is on the disk, and is put back when the write fails.
void WriteInPlace(const std::string& file, const std::string& text, const std::string& target) {
    std::string before, reason;
    if (ReadWholeFile(file, before, reason) != IniFile::Origin::Read) ThrowWriteError(target, reason);
    const std::string copy = WriteNewFileIn(FolderOf(file), before, target);
    if (copy.empty())
        ThrowWriteError(target, "no copy of it can be made in its folder '" + FolderOf(file) + "' (" +
                                    SystemReason(errno) + ")");
    const auto overwrite = [&](const std::string& with) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return errno;
        int error = 0;
        try {
            WriteAll(fd, with, target);
        } catch (const IniWriteError&) {
            error = errno != 0 ? errno : EIO;
        }
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        return error;
    };
    if (const int error = overwrite(text)) {
        if (overwrite(before) == 0) {
            ::unlink(copy.c_str());
            ThrowWriteError(target, error);
        }
        ThrowWriteError(target, SystemReason(error) + "; what it held is kept in '" + copy + "'");
    }
    ::unlink(copy.c_str());
}

std::string TooLargeReason() {
    return "the file is larger than " + std::to_string(IniFile::kMaxFileBytes) + " bytes";
}

using Origin = IniFile::Origin;

// Read: `text` holds the file; otherwise `reason` says why it was not read.
Origin ReadOpenFile(int fd, std::string& text, std::string& reason) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) reason = SystemReason(errno);
    else if (S_ISDIR(info.st_mode)) reason = SystemReason(EISDIR);
    else if (!S_ISREG(info.st_mode)) reason = "not a regular file";
    if (!reason.empty()) return Origin::Unreadable;
    if (static_cast<uintmax_t>(info.st_size) > IniFile::kMaxFileBytes) {
        reason = TooLargeReason();
        return Origin::TooLarge;
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = SystemReason(errno);
            return Origin::Unreadable;
        }
        if (n == 0) break;
        // The file may have grown since its size was looked at.
        if (content.size() + static_cast<size_t>(n) > IniFile::kMaxFileBytes) {
            reason = TooLargeReason();
            return Origin::TooLarge;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    text = std::move(content);
    return Origin::Read;
}

}  // namespace

// Opening does not wait for a FIFO's writer; only a regular file is then read, so neither a
// FIFO nor a device can block the caller or stream without end.
Origin ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        reason = SystemReason(error);
        return error == ENOENT || error == ENOTDIR ? Origin::Missing : Origin::Unreadable;
    }
    const Origin origin = ReadOpenFile(fd, text, reason);
    ::close(fd);
    return origin;
}

void ReplaceWholeFile(const std::string& target, const std::string& text) {
    const std::string file = ResolveLinks(target);
    {
        std::string unused, reason;
        const Origin found = ReadWholeFile(file, unused, reason);
        if (found != Origin::Read && found != Origin::Missing) ThrowWriteError(target, reason);
    }
    if (const int refusal = ReplaceRefusal(file)) ThrowWriteError(target, refusal);
    const std::string folder = FolderOf(file);
    std::string tempPath = folder + "/.ini-save-XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        ThrowWriteError(target, "no file can be made in its folder '" + folder + "' (" + SystemReason(errno) + ")");
    try {
        struct stat existing {};
        const bool replacing = ::stat(file.c_str(), &existing) == 0;
        if (replacing && !KeepOwner(fd, existing, target)) {
            ::close(fd);
            ::unlink(tempPath.c_str());
            return WriteInPlace(file, text, target);
        }
        // A replaced file keeps its permissions; a new one is readable by all, like an editor's.
        ::fchmod(fd, replacing ? existing.st_mode & 07777 : 0644);
        WriteAll(fd, text, target);
        if (::fsync(fd) != 0) ThrowWriteError(target, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowWriteError(target, error);
    }
    if (::rename(tempPath.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowWriteError(target, error);
    }
}

}  // namespace veltro9::ini_file_io
