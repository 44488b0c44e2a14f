#pragma once
// A small file that says what an operation is about to change on a driver and the words that put
// it back, written before the first write and removed when the operation ends. One left behind
// means the program was killed or the machine lost power half way: the words can be put back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltro9 {

// Registers from `first` on, one word each, as the driver held them before the operation.
struct RegisterRun {
    uint16_t first = 0;
    std::vector<uint16_t> words;
};

struct JournalEntry {
    std::string port;       // as the operator named it: "ttyUSB0", "/dev/pts/4", "tcp://host:502"
    int slave = 1;          // the driver's address, 1-247
    std::string operation;  // "restore", "tuning", "写入全部参数", ...
    std::string timeStamp;  // UTC, "2027-01-02T18:30:00Z"
    std::vector<RegisterRun> runs;
};

// What Pending() found: nothing, an entry, or a file that is there but cannot be used.
struct PendingJournal {
    std::optional<JournalEntry> entry;
    std::string error;  // "" unless a file was found and refused
};

class ChangeJournal {
public:
    // A journal holds a few pages of registers; anything much bigger is no journal of ours.
    static constexpr size_t kMaxRuns = 64;

    explicit ChangeJournal(std::string path);
    const std::string& Path() const { return path_; }

    // Writes the entry to the file at once (temporary file, flushed, renamed over it), creating its
    // folder. A journal left by another run is never overwritten: it still holds words to put
    // back. Called again by the same operation, it replaces its own entry. "" or why not.
    std::string Begin(const JournalEntry& entry);
    // Removes the file this object began; nothing when it began none. "" or why not.
    std::string End();
    // A journal found in the file (left behind, or another run's that is still going on).
    PendingJournal Pending() const;
    // Removes a journal found by Pending() once its words are back. "" or why not.
    std::string Discard();

private:
    std::string path_;
    bool began_ = false;
};

// The journal's file beside the window's settings file.
std::string JournalBeside(const std::string& settingsPath);
// The command line's journal in the user's state folder ($XDG_STATE_HOME/veltro9, or
// ~/.local/state/veltro9); "" when neither variable names a folder.
std::string StateFolderJournal();

// The time now as the journal writes it.
std::string JournalTimeStampNow();

// "restore on /dev/pts/4, address 1, 2027-01-02T18:30:00Z: R74–R79, R80"
std::string DescribeJournal(const JournalEntry& entry);
// "R74–R79, R80": the registers the runs put back.
std::string DescribeRuns(const std::vector<RegisterRun>& runs);

}  // namespace veltro9
