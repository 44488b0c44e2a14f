#include "util/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "util/conversions.h"

namespace veltro9 {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// "[name]" gives name (blanks trimmed); any other line gives nullopt.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
    const size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(trimmed.substr(1, close - 1));
}

// "key=value" gives the trimmed key; comments and lines without "=" give nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (IsComment(trimmed)) return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

// A name or value that would break the file into other lines or change its meaning.
bool FitsOnOneLine(std::string_view section, std::string_view key, std::string_view value) {
    const auto breaksLine = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    return !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimBlanks(section).empty() && !TrimBlanks(key).empty();
}

std::string SystemReason(int error) { return std::strerror(error); }

[[noreturn]] void ThrowWriteError(const std::string& path, const std::string& reason) {
    throw IniWriteError("cannot write '" + path + "': " + reason);
}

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

// Gives the new file the owner and group of the one it replaces. A user who may write another
// user's file but not give away a file cannot replace it without handing it to himself.
void KeepOwner(int fd, const struct stat& replaced, const std::string& target) {
    struct stat created {};
    if (::fstat(fd, &created) != 0) ThrowWriteError(target, errno);
    if (created.st_uid == replaced.st_uid && created.st_gid == replaced.st_gid) return;
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        ThrowWriteError(target, "its owner and group cannot be kept (" + SystemReason(errno) + ")");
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

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::string text;
    origin_ = ReadWholeFile(path_, text, unreadReason_);
    if (origin_ != Origin::Read) return;
    if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        byteOrderMark_ = true;
        text.erase(0, kByteOrderMark.size());
    }
    if (text.empty()) return;
    const size_t firstNewline = text.find('\n');
    if (firstNewline != std::string::npos && firstNewline > 0 && text[firstNewline - 1] == '\r')
        lineEnding_ = "\r\n";
    finalLineEnding_ = text.back() == '\n';
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
    }
}

std::optional<size_t> IniFile::FindSection(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && EqualNoCase(*name, section)) return i;
    }
    return std::nullopt;
}

std::optional<IniFile::KeyLine> IniFile::FindKey(const std::string& section,
                                                 const std::string& key) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto name = KeyName(lines_[i]);
        if (!name || !EqualNoCase(*name, key)) continue;
        size_t valueStart = lines_[i].find('=') + 1;
        while (valueStart < lines_[i].size() &&
               (lines_[i][valueStart] == ' ' || lines_[i][valueStart] == '\t'))
            ++valueStart;
        return KeyLine{i, valueStart};
    }
    return std::nullopt;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    const auto found = FindKey(section, key);
    if (!found) return def;
    return std::string(TrimBlanks(std::string_view(lines_[found->line]).substr(found->valueStart)));
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t def) const {
    const auto found = FindKey(section, key);
    if (!found) return def;
    return ParseInt32(std::string_view(lines_[found->line]).substr(found->valueStart),
                      HexPrefix::Accepted)
        .value_or(def);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    if (!FitsOnOneLine(section, key, value))
        throw IniWriteError("cannot write '" + path_ + "': [" + section + "] " + key +
                            " does not fit on one line of the file");
    if (const auto found = FindKey(section, key)) {
        std::string& line = lines_[found->line];
        line.replace(found->valueStart, std::string::npos, value);
        return;
    }
    const std::string newLine = key + "=" + value;
    const auto header = FindSection(section);
    if (!header) {
        if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        lines_.push_back(newLine);
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next section.
    size_t insertAt = *header + 1;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i)
        if (!TrimBlanks(lines_[i]).empty()) insertAt = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
}

std::string IniFile::Text() const {
    std::string text = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        if (i + 1 < lines_.size() || finalLineEnding_) text += lineEnding_;
    }
    return text;
}

void IniFile::Save() const { SaveAs(path_); }

// Whatever kept a file from being read also keeps it from being replaced: its lines would be lost.
void IniFile::SaveAs(const std::string& target) const {
    if (origin_ != Origin::Read && origin_ != Origin::Missing) ThrowWriteError(path_, unreadReason_);
    const std::string file = ResolveLinks(target);
    {
        std::string unused, reason;
        const Origin found = ReadWholeFile(file, unused, reason);
        if (found != Origin::Read && found != Origin::Missing) ThrowWriteError(target, reason);
    }
    if (const int refusal = ReplaceRefusal(file)) ThrowWriteError(target, refusal);
    const std::string text = Text();
    const std::string folder = FolderOf(file);
    std::string tempPath = folder + "/.ini-save-XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        ThrowWriteError(target, "no file can be made in its folder '" + folder + "' (" + SystemReason(errno) + ")");
    try {
        struct stat existing {};
        const bool replacing = ::stat(file.c_str(), &existing) == 0;
        if (replacing) KeepOwner(fd, existing, target);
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

}  // namespace veltro9
