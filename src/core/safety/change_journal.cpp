/*
 * Keeps one pending set of register words in an INI file so that an interrupted operation can be
 * undone. Begin checks the entry, refuses when an earlier run's file still lies at the path, then
 * writes port, address, operation, time and numbered runs; End removes what this object began.
 * Pending reads the text back through the parser and the same check that Begin uses, so a damaged
 * file gives an error and no entry. Discard removes the file whoever wrote it. Errors travel as
 * text, with an empty string for success.
 */
#include "safety/change_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "util/ini_file.h"

namespace veltro9 {
namespace {

constexpr const char* kSection = "journal";
constexpr const char* kFileName = "veltro9-journal.ini";
constexpr int kHighestSlave = 247;
constexpr size_t kMostWordsInRun = 125;  // one read request's

// A whole unsigned decimal number up to `max`, or -1.
long WholeNumber(const std::string& text, long max) {
    // Six digits end at 999999, so the sum below cannot overflow a long. Empty text is refused as
    // well, which is how a missing number between two commas is caught.
    if (text.empty() || text.size() > 6) return -1;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= max ? value : -1;
}

// "74:0,32768,0,3277"
std::string RunText(const RegisterRun& run) {
    std::string text = std::to_string(run.first) + ":";
    for (size_t i = 0; i < run.words.size(); ++i) text += (i ? "," : "") + std::to_string(run.words[i]);
    return text;
}

// Reads back what RunText writes: "74:0,32768" gives first 74 and the words 0 and 32768. A
// trailing comma leaves an empty last word and fails. On false the run may be half filled, so the
// caller must drop it.
bool ParseRun(const std::string& text, RegisterRun& run) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const long first = WholeNumber(text.substr(0, colon), 0xFFFF);
    if (first < 0) return false;
    run.first = static_cast<uint16_t>(first);
    run.words.clear();
    size_t at = colon + 1;
    for (;;) {
        const size_t comma = text.find(',', at);
        const long word = WholeNumber(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), 0xFFFF);
        if (word < 0 || run.words.size() == kMostWordsInRun) return false;
        run.words.push_back(static_cast<uint16_t>(word));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Register 65535 with one word adds up to 65536 and passes; with two words it would run past
    // the last address.
    return run.first + run.words.size() <= 0x10000;
}

std::string CheckEntry(const JournalEntry& entry) {
    if (entry.port.empty()) return "the journal names no port";
    if (entry.slave < 1 || entry.slave > kHighestSlave) return "the journal's address " + std::to_string(entry.slave) + " is not 1-247";
    if (entry.runs.empty() || entry.runs.size() > ChangeJournal::kMaxRuns) return "the journal holds no registers to put back";
    for (const RegisterRun& run : entry.runs)
        if (run.words.empty() || run.words.size() > kMostWordsInRun || run.first + run.words.size() > 0x10000)
            return "the journal's run at register " + std::to_string(run.first) + " is not 1-125 words";
    return "";
}

// The entry read from the file; `error` says why a file that is there cannot be used.
std::optional<JournalEntry> ReadEntry(const std::string& path, std::string& error) {
    const IniFile file(path);
    switch (file.FileOrigin()) {
        // No file is the normal case, so the error stays empty and the caller sees neither entry
        // nor error.
        case IniFile::Origin::Missing: return std::nullopt;
        case IniFile::Origin::Read: break;
        default:
            error = "the change journal " + path + " cannot be read: " + file.UnreadReason();
            return std::nullopt;
    }
    JournalEntry entry;
    entry.port = file.ReadString(kSection, "port", "");
    entry.slave = file.ReadInteger(kSection, "slave", 0);
    entry.operation = file.ReadString(kSection, "operation", "");
    entry.timeStamp = file.ReadString(kSection, "time", "");
    const int32_t runs = file.ReadInteger(kSection, "runs", 0);
    const std::string broken = "the change journal " + path + " is damaged: ";
    // Checked before the loop so that a damaged count cannot ask for more than 64 runs; the test
    // for less than 1 comes first because a negative count would turn huge in the cast.
    if (runs < 1 || static_cast<size_t>(runs) > ChangeJournal::kMaxRuns) {
        error = broken + "it holds no registers to put back";
        return std::nullopt;
    }
    for (int32_t i = 1; i <= runs; ++i) {
        RegisterRun run;
        if (!ParseRun(file.ReadString(kSection, "run" + std::to_string(i), ""), run)) {
            error = broken + "run " + std::to_string(i) + " is not REGISTER:WORD,WORD,...";
            return std::nullopt;
        }
        entry.runs.push_back(std::move(run));
    }
    if (const std::string wrong = CheckEntry(entry); !wrong.empty()) {
        error = broken + wrong;
        return std::nullopt;
    }
    return entry;
}

// A file already gone counts as removed, so End and Discard succeed when something else deleted it
// first.
std::string Remove(const std::string& path) {
    if (::remove(path.c_str()) == 0 || errno == ENOENT) return "";
    return "cannot remove the change journal " + path + ": " + std::strerror(errno);
}

}  // namespace

ChangeJournal::ChangeJournal(std::string path) : path_(std::move(path)) {}

std::string ChangeJournal::Begin(const JournalEntry& entry) {
    if (const std::string wrong = CheckEntry(entry); !wrong.empty()) return wrong;
    if (!began_) {
        const PendingJournal found = Pending();
        if (found.entry)
            return "a change journal is pending in " + path_ + " (" + DescribeJournal(*found.entry) +
                   "): its words must be put back first";
        // An unreadable or damaged file blocks too, since it may still hold words to put back.
        if (!found.error.empty()) return found.error;
    }
    std::error_code made;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, made);
    if (made) return "cannot make the folder " + folder.string() + " for the change journal: " + made.message();
    IniFile file("");  // a fresh text: nothing of an earlier entry stays
    try {
        file.WriteString(kSection, "port", entry.port);
        file.WriteInteger(kSection, "slave", entry.slave);
        file.WriteString(kSection, "operation", entry.operation);
        file.WriteString(kSection, "time", entry.timeStamp);
        file.WriteInteger(kSection, "runs", static_cast<int32_t>(entry.runs.size()));
        for (size_t i = 0; i < entry.runs.size(); ++i)
            file.WriteString(kSection, "run" + std::to_string(i + 1), RunText(entry.runs[i]));
        file.SaveAs(path_);
    } catch (const IniWriteError& error) {
        return std::string("the change journal could not be written: ") + error.what();
    }
    // Set only after the save went through: when a first Begin fails, End has nothing to remove.
    began_ = true;
    return "";
}

std::string ChangeJournal::End() {
    if (!began_) return "";
    // Cleared even if the removal fails; the file left behind then counts as pending for the next
    // Begin.
    began_ = false;
    return Remove(path_);
}

PendingJournal ChangeJournal::Pending() const {
    PendingJournal found;
    found.entry = ReadEntry(path_, found.error);
    return found;
}

std::string ChangeJournal::Discard() {
    began_ = false;
    return Remove(path_);
}

// A settings path without a folder gives the bare file name, which is relative to the working
// directory.
std::string JournalBeside(const std::string& settingsPath) {
    const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
    return (folder / kFileName).string();
}

std::string StateFolderJournal() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty XDG_STATE_HOME is passed over and HOME is tried instead.
    if (state && *state == '/') return (std::filesystem::path(state) / "veltro9" / kFileName).string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (std::filesystem::path(home) / ".local/state/veltro9" / kFileName).string();
    return "";
}

std::string JournalTimeStampNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* utc = std::gmtime(&now);
    char text[32] = "";
    if (utc) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

std::string DescribeRuns(const std::vector<RegisterRun>& runs) {
    std::string text;
    for (const RegisterRun& run : runs) {
        if (!text.empty()) text += ", ";
        text += "R" + std::to_string(run.first);
        // The end is inclusive: six words from 74 on give 74 + 6 - 1, so R74–R79.
        if (run.words.size() > 1) text += "\u2013R" + std::to_string(run.first + run.words.size() - 1);
    }
    return text;
}

std::string DescribeJournal(const JournalEntry& entry) {
    return entry.operation + " on " + entry.port + ", address " + std::to_string(entry.slave) + ", " +
           entry.timeStamp + ": " + DescribeRuns(entry.runs);
}

}  // namespace veltro9
