// recover: puts back the words a change journal holds (an operation that was killed, a machine
// that lost power), reads them back, and removes the journal once the driver holds them all; and
// the journal of a restore, kept from before its first write to its end.

#include <QJsonArray>

#include <cstdio>
#include <iterator>
#include <string>

#include "commands.h"
#include "device/register_map.h"
#include "driver_link.h"
#include "link/line_codes.h"
#include "safety/change_journal.h"

namespace veltro9::cli {
namespace {

// The journal named, or the first one pending in the state folder (the folder's own name when none is).
std::string JournalPath(const Options& options, size_t& morePending) {
    morePending = 0;
    if (!options.arguments.empty()) return options.arguments.front();
    const std::string folder = StateFolderJournal();
    if (folder.empty()) throw Failure(ExitStatus::Usage, "no state folder: set XDG_STATE_HOME or HOME, or name the journal");
    const std::vector<std::string> pending = JournalsBeside(folder);
    if (pending.empty()) return folder;
    morePending = pending.size() - 1;
    return pending.front();
}

QJsonArray RunsJson(const std::vector<RegisterRun>& runs) {
    QJsonArray array;
    for (const RegisterRun& run : runs) {
        QJsonArray words;
        for (const uint16_t word : run.words) words.append(word);
        array.append(QJsonObject{{"first", run.first}, {"words", words}});
    }
    return array;
}

// The driver's own address and line among the words (a restore of the link keys killed after it
// moved the driver) move it as they are written: the read-back follows them.
void FollowTheLinkWritten(DriverLink& link, const std::vector<RegisterRun>& runs) {
    for (const RegisterRun& run : runs) {
        for (size_t i = 0; i < run.words.size(); ++i) {
            const uint16_t word = run.words[i];
            LineSetting line = link.Line();
            if (run.first + i == kDeviceAddressRegister && word >= 1 && word <= 247) link.ChangeAddress(uint8_t(word));
            if (run.first + i == kLineBaudRegister && word < std::size(items::kBaudRates)) {
                line.baud = std::stoi(items::kBaudRates[word]);
                link.ChangeLine(line);
            }
            if (run.first + i == kLineCheckRegister && word < std::size(kLineModes)) {
                line.lineMode = kLineModes[word].lineMode;
                link.ChangeLine(line);
            }
        }
    }
}

// The first register of the runs whose word the driver does not hold after the write, or -1.
int FirstNotHeld(DriverLink& link, const std::vector<RegisterRun>& runs) {
    for (const RegisterRun& run : runs) {
        link.Read(run.first, static_cast<uint16_t>(run.words.size()));
        for (size_t i = 0; i < run.words.size(); ++i)
            if (link.Image().Get(run.first + i) != run.words[i]) return int(run.first + i);
    }
    return -1;
}

}  // namespace

Result Recover(const Options& options, Trace* trace) {
    size_t morePending = 0;
    const std::string path = JournalPath(options, morePending);
    ChangeJournal journal(path);
    const PendingJournal pending = journal.Pending();
    if (!pending.error.empty()) throw Failure(ExitStatus::Usage, pending.error + "; nothing was sent");
    Result result;
    result.json["journal"] = Json(path);
    result.json["pending"] = bool(pending.entry);
    if (!pending.entry) {
        result.text = "no change journal is pending (" + path + "): nothing to put back\n";
        Merge(result.json, UnreadDriverJson(options));
        return result;
    }
    const JournalEntry& entry = *pending.entry;
    result.json["operation"] = Json(entry.operation);
    result.json["time"] = Json(entry.timeStamp);
    result.json["runs"] = RunsJson(entry.runs);
    const std::string left = "left by " + entry.operation + " at " + entry.timeStamp;
    Options driver = options;
    if (driver.port.empty()) driver.port = entry.port;
    if (!options.addressGiven) driver.address = static_cast<uint8_t>(entry.slave);
    if (options.dryRun) {
        result.text = DescribeRuns(entry.runs) + " would be put back on port " + driver.port + ", address " +
                      std::to_string(entry.slave) + " (" + left + ")\n";
        result.json["dry_run"] = true;
        Merge(result.json, UnreadDriverJson(driver));
        return result;
    }
    const auto link = OpenLink(driver, trace);
    for (const RegisterRun& run : entry.runs) {
        for (size_t i = 0; i < run.words.size(); ++i) link->Image().Set(run.first + i, run.words[i]);
        link->Write(run.first, static_cast<uint16_t>(run.words.size()));
    }
    FollowTheLinkWritten(*link, entry.runs);
    const int notHeld = FirstNotHeld(*link, entry.runs);
    result.json["read_back"] = notHeld < 0;
    AddDriver(result.json, *link);
    if (notHeld >= 0) {
        result.status = ExitStatus::Differs;
        result.json["removed"] = false;
        result.text = "R" + std::to_string(notHeld) + " does not hold the journal's word after the write (" +
                      link->Where() + "); the journal " + path + " is kept\n";
        return result;
    }
    const std::string removal = journal.Discard();
    result.json["removed"] = removal.empty();
    result.text = "put back " + DescribeRuns(entry.runs) + " (" + link->Where() + ", " + left + "), read back: the driver holds them; " +
                  (removal.empty() ? "the journal is removed\n" : removal + "\n");
    if (!removal.empty()) result.status = ExitStatus::FileError;
    if (morePending > 0) result.text += CountOf(morePending, "more journal") + " pending: 'veltro9-cli recover' again\n";
    return result;
}

void TellPendingJournal() {
    const std::string folder = StateFolderJournal();
    if (folder.empty()) return;
    for (const std::string& path : JournalsBeside(folder)) {
        const PendingJournal pending = ChangeJournal(path).Pending();
        if (pending.entry)
            std::fprintf(stderr,
                         "veltro9-cli: a change was left unfinished: %s. 'veltro9-cli recover' puts those words back.\n",
                         DescribeJournal(*pending.entry).c_str());
        else if (!pending.error.empty())
            std::fprintf(stderr, "veltro9-cli: %s\n", pending.error.c_str());
    }
}

}  // namespace veltro9::cli


namespace veltro9::cli {

// The blocks a restore is about to write, as the driver holds them now, go into the journal
// before the first write; one left by another run refuses the restore, since it still holds
// words to put back.
RestoreJournal::RestoreJournal(DriverLink& link, const std::vector<RegisterBlock>& blocks)
    : journal_(StateFolderJournal().empty() ? "" : JournalForDriver(StateFolderJournal(), link.Port(), link.Address())) {
    if (journal_.Path().empty()) return;
    JournalEntry entry{link.Port(), link.Address(), "restore", JournalTimeStampNow(), {}};
    for (const RegisterBlock& block : blocks) {
        try {
            link.Read(block.start, block.count);
        } catch (const Failure& failure) {
            if (failure.Status() == ExitStatus::PortError) throw;
            // Words it cannot read it cannot put back; the restore's own report says what follows.
            std::fprintf(stderr, "veltro9-cli: no change journal: %s\n", failure.what());
            journal_ = ChangeJournal("");
            return;
        }
        RegisterRun run{block.start, {}};
        for (uint16_t address = block.start; address < block.start + block.count; ++address)
            run.words.push_back(link.Image().Get(address));
        entry.runs.push_back(std::move(run));
    }
    if (const std::string error = journal_.Begin(entry); !error.empty())
        throw Failure(ExitStatus::Usage, error + " ('veltro9-cli recover'); nothing was written");
}

RestoreJournal::~RestoreJournal() {
    if (const std::string error = journal_.End(); !error.empty()) std::fprintf(stderr, "veltro9-cli: %s\n", error.c_str());
}

}  // namespace veltro9::cli
