#pragma once
// A profile file (INI) read whole at construction and written whole by Save(): lookups ignore
// the case of section and key names; writes change one line in place and keep every other line.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/utf16.h"

namespace veltro9 {

// Save() could not write the file; the message names the path and the system's reason, which
// are kept apart too for a window that says them in its own language.
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(const std::string& path, const std::string& reason)
        : std::runtime_error("cannot write '" + path + "': " + reason), path_(path), reason_(reason) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

class IniFile {
public:
    // A backup file with every key is under 1 KiB. A bigger file is not read: lookups scan the
    // lines, so a wrong choice of file (an image, a log) must not hold the window.
    static constexpr size_t kMaxFileBytes = size_t(64) << 10;

    // Reads the file when it exists; a missing or unreadable file, anything but a regular file
    // and a file above kMaxFileBytes read as empty.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    // What the constructor found: no file, a file read whole, one above kMaxFileBytes, or a file
    // it could not read for another reason.
    enum class Origin { Missing, Read, TooLarge, Unreadable };
    Origin FileOrigin() const { return origin_; }
    bool WasRead() const { return origin_ == Origin::Read; }
    // Why the file was not read ("No such file or directory", "Permission denied", ...); empty
    // when it was.
    const std::string& UnreadReason() const { return unreadReason_; }
    bool HasSection(const std::string& section) const { return FindSection(section).has_value(); }

    // The whole value as a signed 32-bit integer (decimal, or hexadecimal after 0x/0X); def when
    // the section or key is missing or the value is empty, not such a number or out of range.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;

    // Replaces the key's value in place; a new key goes at the end of its section, a new section
    // at the end of the file. Nothing reaches the disk before Save(). Throws IniWriteError (and
    // changes nothing) for empty names, line breaks, "]" in a section or "=" in a key.
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Writes the whole text to a temporary file beside the target and renames it over the
    // target, so a failed save leaves the old file whole. A symbolic link is written through:
    // the file it leads to is replaced, in that file's folder, and the link stays. A replaced
    // file keeps its owner, group and mode. Throws IniWriteError, and writes nothing, when this
    // file exists but could not be read: its lines would be lost.
    void Save() const;
    // The same, to another file: the text read from one place, saved in another. Both refuse a
    // target that exists and that the user may not write, although the folder would let the
    // rename replace it, and a target that exists but could not be read. A target whose owner
    // and group the user cannot give a new file is written in place. A file read from UTF-16
    // is written back in UTF-16.
    void SaveAs(const std::string& target) const;

    // The file's text as Save() would write it, in UTF-8 whatever the file's own encoding.
    std::string Text() const;

private:
    bool TakeUtf16(std::string& text);
    std::string FileBytes() const;
    struct KeyLine {
        size_t line;
        size_t valueStart;  // offset of the value within the line
    };

    std::optional<size_t> FindSection(const std::string& section) const;
    std::optional<KeyLine> FindKey(const std::string& section, const std::string& key) const;

    std::string path_;
    Origin origin_ = Origin::Missing;
    std::string unreadReason_;  // why an existing file was not read
    std::vector<std::string> lines_;  // without line endings
    std::string lineEnding_ = "\n";
    bool byteOrderMark_ = false;
    std::optional<ByteOrder> utf16_;  // read from UTF-16 text, written back so
    bool finalLineEnding_ = true;
};

}  // namespace veltro9
