#include "util/ini_file_io.h"

#include <windows.h>

#include <atomic>

namespace veltro9::ini_file_io {
namespace {

using Origin = IniFile::Origin;

// Paths are UTF-8 throughout the program; Windows takes them as UTF-16.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

// The system's own wording, in English where the system has it.
std::string SystemReason(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text ? std::string(text, length) : "Windows error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

[[noreturn]] void ThrowSystemError(const std::string& path, DWORD error) { ThrowWriteError(path, SystemReason(error)); }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (Valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool Close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

std::string TooLargeReason() {
    return "the file is larger than " + std::to_string(IniFile::kMaxFileBytes) + " bytes";
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

void WriteAll(HANDLE file, const std::string& text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(text.size() - done, 1u << 20));
        if (!::WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0)
            ThrowSystemError(path, ::GetLastError());
        done += written;
    }
}

// A file marked read-only is the user's choice to keep it: the move would replace it anyway.
bool ReadOnly(const std::wstring& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A name no other save of this process or another one picks at the same time.
std::wstring TemporaryBeside(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return Wide(folder + "\\.ini-save-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(counter.fetch_add(1)) + ".tmp");
}

}  // namespace

// Shared for reading and writing by others, as a text editor opens a file; only a file on disk
// is read, never a device or a pipe.
Origin ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "Is a directory";
        return Origin::Unreadable;
    }
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        reason = SystemReason(error);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Origin::Missing : Origin::Unreadable;
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        reason = "not a regular file";
        return Origin::Unreadable;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        reason = SystemReason(::GetLastError());
        return Origin::Unreadable;
    }
    if (uint64_t(size.QuadPart) > IniFile::kMaxFileBytes) {
        reason = TooLargeReason();
        return Origin::TooLarge;
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
            reason = SystemReason(::GetLastError());
            return Origin::Unreadable;
        }
        if (n == 0) break;
        // The file may have grown since its size was looked at.
        if (content.size() + n > IniFile::kMaxFileBytes) {
            reason = TooLargeReason();
            return Origin::TooLarge;
        }
        content.append(buffer, n);
    }
    text = std::move(content);
    return Origin::Read;
}

// ReplaceFileW keeps the replaced file's security and attributes, as the POSIX save keeps owner
// and mode; a new file takes its folder's. Windows has no owner to hand over.
void ReplaceWholeFile(const std::string& target, const std::string& text) {
    const std::wstring file = Wide(target);
    {
        std::string unused, reason;
        const Origin found = ReadWholeFile(target, unused, reason);
        if (found != Origin::Read && found != Origin::Missing) ThrowWriteError(target, reason);
    }
    if (ReadOnly(file)) ThrowSystemError(target, ERROR_ACCESS_DENIED);
    const std::string folder = FolderOf(target);
    const std::wstring temp = TemporaryBeside(folder);
    Handle out(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.Valid())
        ThrowWriteError(target, "no file can be made in its folder '" + folder + "' (" +
                                    SystemReason(::GetLastError()) + ")");
    try {
        WriteAll(out.get(), text, target);
        if (!::FlushFileBuffers(out.get())) ThrowSystemError(target, ::GetLastError());
    } catch (...) {
        out.Close();
        ::DeleteFileW(temp.c_str());
        throw;
    }
    if (!out.Close()) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        ThrowSystemError(target, error);
    }
    const bool replacing = ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool placed =
        (replacing && ::ReplaceFileW(file.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                     nullptr)) ||
        ::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!placed) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        ThrowSystemError(target, error);
    }
}

}  // namespace veltro9::ini_file_io
