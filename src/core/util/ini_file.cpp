/*
 * Keeps a profile as a list of lines rather than a parsed map, so comments, order and blank lines
 * survive an edit. The constructor reads the file, turns UTF-16 into UTF-8, strips the byte order
 * mark and notes the line ending before it splits the text. Reads and writes then go through
 * FindKey, which scans the lines afresh on each call, so no index has to follow an insertion.
 * Text() joins the lines again and FileBytes() restores the encoding. origin_ ties both ends
 * together: what the constructor leaves there decides whether SaveAs may write.
 */
#include "util/ini_file.h"

#include <sstream>

#include "util/conversions.h"
#include "util/ini_file_io.h"

namespace veltro9 {
namespace {

using namespace ini_file_io;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Folds A to Z only, whatever the locale: bytes of non-ASCII letters must match exactly.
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
    // Text after the "]" is ignored, so "[ Motor ] ; note" still gives "Motor".
    if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
    const size_t close = trimmed.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(trimmed.substr(1, close - 1));
}

// "key=value" gives the trimmed key; comments and lines without "=" give nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (IsComment(trimmed)) return std::nullopt;
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

// A name or value that would break the file into other lines or change its meaning.
bool FitsOnOneLine(std::string_view section, std::string_view key, std::string_view value) {
    const auto breaksLine = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    // A value may hold "=" or "]", since a line is split at its first "=" and a section name is
    // only sought in a line that starts with "[".
    return !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimBlanks(section).empty() && !TrimBlanks(key).empty();
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::string text;
    origin_ = ReadWholeFile(path_, text, unreadReason_);
    // With lines_ left empty, lookups return their defaults, while origin_ still tells a missing
    // file from one that could not be read.
    if (origin_ != Origin::Read) return;
    if (!TakeUtf16(text)) return;
    // Must follow the UTF-16 conversion: plain ASCII letters carry a zero byte each in that
    // encoding, so a marked UTF-16 file would be refused here.
    if (text.find('\0') != std::string::npos) {
        // UTF-16 without its byte order mark, or no text at all: whatever is written into it
        // would sit beside lines it cannot read.
        origin_ = Origin::Unreadable;
        unreadReason_ = "it holds zero bytes: no text this program reads (UTF-16 without a byte order mark?)";
        return;
    }
    if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        byteOrderMark_ = true;
        text.erase(0, kByteOrderMark.size());
    }
    if (text.empty()) return;
    // The first line break decides the ending for the whole file; a file without one keeps "\n".
    const size_t firstNewline = text.find('\n');
    if (firstNewline != std::string::npos && firstNewline > 0 && text[firstNewline - 1] == '\r')
        lineEnding_ = "\r\n";
    // getline gives the same lines for "a=1" and "a=1\n", so the difference is kept here for
    // Text().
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
        // The first of several sections with the same name wins; FindKey does not look into the
        // later ones.
        if (name && EqualNoCase(*name, section)) return i;
    }
    return std::nullopt;
}

std::optional<IniFile::KeyLine> IniFile::FindKey(const std::string& section,
                                                 const std::string& key) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    // Stops at the next header, so a key of the same name in another section is not taken; of
    // duplicates within the section the first counts.
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto name = KeyName(lines_[i]);
        if (!name || !EqualNoCase(*name, key)) continue;
        size_t valueStart = lines_[i].find('=') + 1;
        // In "Kp = 12" the "=" is at offset 3 and the value starts at 5, so a write keeps the "Kp
        // = " part as it was typed.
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
    // The whole rest of the line must be a number: "0x1F" gives 31, but "5 ; note" gives def.
    return ParseInt32(std::string_view(lines_[found->line]).substr(found->valueStart),
                      HexPrefix::Accepted)
        .value_or(def);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // Checked before lines_ is touched, so a refused write leaves the contents unchanged.
    if (!FitsOnOneLine(section, key, value))
        throw IniWriteError(path_, "[" + section + "] " + key + " does not fit on one line of the file");
    if (const auto found = FindKey(section, key)) {
        std::string& line = lines_[found->line];
        line.replace(found->valueStart, std::string::npos, value);
        return;
    }
    const std::string newLine = key + "=" + value;
    const auto header = FindSection(section);
    if (!header) {
        // Sets the new section off with one blank line, unless the file is empty or already ends
        // in a blank line.
        if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        lines_.push_back(newLine);
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next section.
    size_t insertAt = *header + 1;
    // With the header at index 3, keys at 4 and 5 and a blank line at 6, insertAt ends as 6.
    // Comment lines count as non-blank; a section without entries gets the key right below its
    // header.
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i)
        if (!TrimBlanks(lines_[i]).empty()) insertAt = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
}

std::string IniFile::Text() const {
    std::string text = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        // The last line gets an ending only if the file had one, so an unedited file does not gain
        // a line break.
        if (i + 1 < lines_.size() || finalLineEnding_) text += lineEnding_;
    }
    return text;
}

// A file with a UTF-16 byte order mark is read as UTF-8 and written back as it came.
bool IniFile::TakeUtf16(std::string& text) {
    static constexpr struct {
        std::string_view mark;
        ByteOrder order;
    } kUtf16Marks[] = {{"\xFF\xFE", ByteOrder::LittleEndian}, {"\xFE\xFF", ByteOrder::BigEndian}};
    for (const auto& utf16 : kUtf16Marks) {
        // A text shorter than the mark simply compares unequal.
        if (text.compare(0, utf16.mark.size(), utf16.mark) != 0) continue;
        std::optional<std::string> utf8 = Utf16ToUtf8(std::string_view(text).substr(utf16.mark.size()), utf16.order);
        if (!utf8) {
            origin_ = Origin::Unreadable;
            unreadReason_ = "it begins as UTF-16 text but is none";
            return false;
        }
        // From here on the text is handled as UTF-8; utf16_ alone remembers that it must be
        // converted back.
        text = std::move(*utf8);
        utf16_ = utf16.order;
        return true;
    }
    return true;
}

std::string IniFile::FileBytes() const {
    if (!utf16_) return Text();
    // The mark was cut off before the conversion, so Text() does not carry it and it is put back
    // here.
    const std::string mark = *utf16_ == ByteOrder::LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
    return mark + Utf8ToUtf16(Text(), *utf16_);
}

void IniFile::Save() const { SaveAs(path_); }

// Whatever kept a file from being read also keeps it from being replaced: its lines would be lost.
void IniFile::SaveAs(const std::string& target) const {
    // Missing is allowed, so a new profile can be created. The check concerns the file read at
    // construction, even when the target is another one.
    if (origin_ != Origin::Read && origin_ != Origin::Missing) ThrowWriteError(path_, unreadReason_);
    ReplaceWholeFile(target, FileBytes());
}

}  // namespace veltro9
