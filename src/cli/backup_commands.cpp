// backup, restore and diff: the four parameter pages against a backup file the window reads
// and writes.

#include <QDateTime>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>

#include "backup/backup_file.h"
#include "commands.h"
#include "driver_link.h"
#include "field_view.h"
#include "link/line_codes.h"

namespace veltro9::cli {
namespace {

// The reads of the four pages, as the window's pages read them.
constexpr RegisterBlock kPageReads[] = {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kCommunicationPage};

// Leaves the result in link.Image(), which callers then save or compare. A page that cannot be
// read ends the command through the exception, so no caller goes on with a half-filled image.
void ReadPages(DriverLink& link) {
    for (const RegisterBlock& block : kPageReads) link.Read(block.start, block.count);
}

// Gives for example "MOTOR_PARA/rate_current". Listed splits such names at the slash again, so the
// separator has to stay the same in both.
std::string KeyName(const RegisterRow& row) { return std::string(BackupSection(row)) + "/" + row.key; }

// The registers of a backup file in the driver's order; a file that is not a whole backup is
// refused before anything is sent.
RegisterImage ReadBackupFile(const std::string& path) {
    const IniFile ini(path);
    // Checked ahead of the keys, so that a file of another kind gets one plain message and not a
    // long list of missing keys.
    if (!IsBackupFile(ini))
        throw Failure(ExitStatus::Usage, path + " is not a backup file (unreadable, or without any of the sections "
                                                "MOTOR_PARA, SYSTERM_PARA, PID_PARA, COMMU_PARA)");
    RegisterImage registers;
    // Fills `registers` and returns what is wrong with the file. The problems are thrown together
    // as one message, so the operator can mend the file in one go; `registers` is returned only
    // when there are none.
    const std::vector<std::string> problems = ReadDriverBackup(ini, registers);
    if (!problems.empty()) {
        std::string message = path + " is not a whole backup file:";
        for (const std::string& problem : problems) message += "\n  " + problem;
        throw Failure(ExitStatus::Usage, message);
    }
    return registers;
}

// A folder that `backup` filled holds one file per driver, "address_N_id_ID.ini": the one of this
// driver's address is its backup. A file is itself.
std::string BackupFileFor(const Options& options) {
    const std::string& given = options.arguments[0];
    // With an error code the test does not throw: a path that cannot be examined counts as no
    // folder, is returned as given, and is then refused by ReadBackupFile.
    std::error_code error;
    if (!std::filesystem::is_directory(given, error)) return given;
    // The closing "_id_" belongs to the prefix: without it address 1 would also match
    // "address_12_id_9.ini".
    const std::string prefix = "address_" + std::to_string(options.address) + "_id_";
    std::vector<std::string> found;
    // A folder that cannot be opened yields an empty range here, and so ends in the message that
    // it holds no backup of this address.
    for (const auto& entry : std::filesystem::directory_iterator(given, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".ini") found.push_back(entry.path().string());
    }
    if (found.size() == 1) return found.front();
    if (found.empty())
        throw Failure(ExitStatus::Usage, given + " holds no backup of address " + std::to_string(options.address) +
                                             " (" + prefix + "ID.ini)");
    // The order of a directory listing is unspecified; sorting makes the message the same on every
    // run.
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& path : found) names += "\n  " + path;
    throw Failure(ExitStatus::Usage, given + " holds more than one backup of address " +
                                         std::to_string(options.address) + "; give the file:" + names);
}

// `more` must be a different vector from `to`, because insert may not be given iterators into the
// vector it grows.
void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// "  MOTOR_PARA: rate_current, max_speed_h, ..." a line per section.
std::string Listed(const std::vector<std::string>& keys) {
    std::string text;
    std::string section;
    for (const std::string& key : keys) {
        const size_t slash = key.find('/');
        // A new line starts where the section changes, so keys have to arrive grouped by section;
        // a section that came back later would get a second line. The test for an empty section
        // gives the first key its heading. {"MOTOR_PARA/a", "MOTOR_PARA/b", "PID_PARA/c"} becomes
        // "  MOTOR_PARA: a, b" and "  PID_PARA: c".
        if (key.compare(0, slash, section) != 0 || section.empty()) {
            section = key.substr(0, slash);
            text += (text.empty() ? "  " : "\n  ") + section + ": ";
        } else {
            text += ", ";
        }
        text += key.substr(slash + 1);
    }
    return text.empty() ? "  (none)\n" : text + "\n";
}

// One key with two values, both in the form a backup file holds them, not as raw register words.
// `fileValue` is the side passed as `wanted` and `driverValue` the one passed as `actual`; when
// two files are compared they are the first and the second file.
struct KeyDifference {
    const RegisterRow* row;
    uint16_t fileValue;
    uint16_t driverValue;
};

// Keys whose value in `wanted` differs from `actual`, both in the driver's order; the link keys
// only when they are compared.
std::vector<KeyDifference> Differences(const RegisterImage& wanted, const RegisterImage& actual, bool withLink) {
    std::vector<KeyDifference> differences;
    // DifferingKeys compares the whole images; link keys are dropped afterwards. The raw words go
    // through KeyValueOfRegister, so the numbers reported can be looked up in the backup file as
    // they stand.
    for (const RegisterRow* row : DifferingKeys(wanted, actual))
        if (withLink || !IsLinkRegister(*row))
            differences.push_back(
            {row, KeyValueOfRegister(*row, wanted.Get(row->address)), KeyValueOfRegister(*row, actual.Get(row->address))});
    return differences;
}

// "MOTOR_PARA/rate_current  额定电流  file: 12.50 A (1250)  driver: 10.00 A (1000)"
std::string DifferenceLine(const KeyDifference& d, const RegisterImage& file, const RegisterImage& driver,
                           const char* fileLabel, const char* driverLabel) {
    // The whole image is passed, not the one value, because a field can span several registers, as
    // the phase order does. The formatted texts come from the images, the numbers in brackets from
    // `d`.
    const FieldValue fileField = DescribeFieldOf(file, d.row->address);
    const FieldValue driverField = DescribeFieldOf(driver, d.row->address);
    return "  " + KeyName(*d.row) + "  " + fileField.caption + "  " + fileLabel + ": " + WithUnit(fileField) + " (" +
           std::to_string(d.fileValue) + ")  " + driverLabel + ": " + WithUnit(driverField) + " (" +
           std::to_string(d.driverValue) + ")\n";
}

// The two sides under their JSON names ("file" and "driver", "first" and "second"), each value
// beside its text under NAME_text.
QJsonObject DifferenceJson(const KeyDifference& d, const RegisterImage& file, const RegisterImage& driver,
                           const QString& fileName = QStringLiteral("file"),
                           const QString& driverName = QStringLiteral("driver")) {
    // Caption and unit are taken once, from the first side; the value and its text are given for
    // each side. With the default names the entries are file, driver, file_text and driver_text.
    const FieldValue fileField = DescribeFieldOf(file, d.row->address);
    const FieldValue driverField = DescribeFieldOf(driver, d.row->address);
    return {{"section", BackupSection(*d.row)},
            {"register", d.row->address},
            {"key", d.row->key},
            {"caption", Json(fileField.caption)},
            {"unit", Json(fileField.unit)},
            {fileName, d.fileValue},
            {driverName, d.driverValue},
            {fileName + "_text", Json(fileField.text)},
            {driverName + "_text", Json(driverField.text)}};
}

// Every key against the values its driver takes, before anything is sent: a value refused half-way
// through would leave a half-configured driver.
void RefuseValuesTheDriverWouldNotTake(const std::string& path, const RegisterImage& wanted, bool withLink) {
    // Link keys are checked only when they will be sent. Otherwise KeepDriversLink replaces them
    // with the driver's own values, and an odd value in the file does no harm.
    std::vector<const RegisterRow*> keys;
    for (const RegisterRow* row : BackupOrder())
        if (withLink || !IsLinkRegister(*row)) keys.push_back(row);
    std::vector<std::string> problems;
    for (const RefusedValue& refused : RefusedValues(wanted, keys)) {
        // A bad phase order concerns six digits in three registers, so it is reported as one
        // problem under the range of its keys; row, value and allowed range are used only in the
        // other branch. The description of register 48 supplies the text of the whole order.
        if (refused.phaseOrder)
            problems.push_back("MOTOR_PARA/phase_1_2..phase_5_6: '" + DescribeFieldOf(wanted, 48).text +
                               "' is not an order of the digits 1 to 6");
        else
            problems.push_back(KeyName(*refused.row) + ": " + std::to_string(refused.value) + " is not from " +
                               std::to_string(refused.allowed.min) + " to " + std::to_string(refused.allowed.max) +
                               " (" + DescribeFieldOf(wanted, refused.row->address).caption + ")");
    }
    // Returning means that the values checked are within what the driver takes. Otherwise the
    // problems go out in one message, before Restore has opened the port.
    if (problems.empty()) return;
    std::string message = path + " holds values the driver does not take; nothing was sent:";
    for (const std::string& problem : problems) message += "\n  " + problem;
    throw Failure(ExitStatus::Usage, message);
}

// Bare key names without their section, for the one-line remark of LinkKeysLeftOut; KeptKeys gives
// the same keys with the section in front.
std::vector<std::string> LinkKeyNames() {
    std::vector<std::string> keys;
    for (const RegisterRow* row : BackupOrder())
        if (IsLinkRegister(*row)) keys.push_back(row->key);
    return keys;
}

// The separator is added once `joined` holds text, so {"a", "b"} with ", " gives "a, b", and empty
// texts at the front bring no separator with them.
std::string Joined(const std::vector<std::string>& texts, const char* separator) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// Said whenever the link keys were left out, so that nobody takes a restored driver for a clone.
std::string LinkKeysLeftOut(const char* verb) {
    // `verb` completes the sentence: "not compared" gives "link keys not compared: ..." for diff,
    // and "kept as the driver has them" serves restore.
    return std::string("link keys ") + verb + ": " + Joined(LinkKeyNames(), ", ") + " (--with-link includes them)\n";
}

// The driver's own address and line: kept as they are unless the link keys are restored too.
void KeepDriversLink(DriverLink& link, RegisterImage& wanted) {
    // Blocks are written whole and carry the link registers along, so those must hold the driver's
    // present values in `wanted`. This has to run before WriteBlocks; without it the file's
    // address and baud rate would reach the driver although --with-link was not given.
    link.Read(blocks::kCommunicationPage.start, blocks::kCommunicationPage.count);
    for (const RegisterRow* row : BackupOrder())
        if (IsLinkRegister(*row)) wanted.Set(row->address, link.Image().Get(row->address));
}

// The line and address a driver answers at once it holds `registers`' link keys.
LineSetting LineOf(const RegisterImage& registers) {
    // The register value that picks an entry of the parity list also indexes the line mode table
    // below, so the two must have the same length and order.
    static_assert(std::size(veltro9::kLineModes) == std::size(items::kLineModes), "one line mode a parity item");
    const uint16_t baud = registers.Get(kLineBaudRegister), check = registers.Get(kLineCheckRegister);
    LineSetting line;
    // A code beyond the end of the table falls back to its last entry, so that no register value
    // can index past it; the line check below is bounded the same way.
    line.baud = std::stoi(items::kBaudRates[std::min<size_t>(baud, std::size(items::kBaudRates) - 1)]);
    line.lineMode = veltro9::kLineModes[std::min<size_t>(check, std::size(veltro9::kLineModes) - 1)].lineMode;
    return line;
}

// What became of a block sent to the driver.
enum class BlockState { Written, Unconfirmed, Refused, NotSent };

// `name` becomes a key and a value in the JSON result, so scripts depend on it; `heading` is the
// line printed above the keys in the text result.
struct BlockStateRow {
    BlockState state;
    const char* name;
    const char* heading;
};
// Indexed with int(BlockState) in ReportBlocks, so the rows must stand in the order of the enum.
// The same order is that of the headings in the report.
constexpr BlockStateRow kBlockStates[] = {
    {BlockState::Written, "written", "written (acknowledged)"},
    {BlockState::Unconfirmed, "unconfirmed", "sent but not confirmed (the driver may hold them)"},
    {BlockState::Refused, "refused", "refused by the driver (not written)"},
    {BlockState::NotSent, "not_sent", "not sent"},
};

// WriteBlocks makes one for each entry of kBackupWrites, also for those it no longer sends, so the
// outcomes together cover the whole restore.
struct BlockOutcome {
    RegisterBlock block;
    BlockState state;
};

// Both ends are inclusive: start 46 and count 3 give "R46..R48".
std::string RangeText(const RegisterBlock& block) {
    return "R" + std::to_string(block.start) + "..R" + std::to_string(block.start + block.count - 1);
}

// The keys of the blocks that came to `state`; the link keys only when they were restored (else
// their block carried the driver's own values back, and they are reported as kept).
std::vector<std::string> KeysIn(const std::vector<BlockOutcome>& outcomes, BlockState state, bool withLink) {
    std::vector<std::string> keys;
    for (const BlockOutcome& outcome : outcomes) {
        if (outcome.state != state) continue;
        // Walks the backup order for each block, so the names come out block by block and, within
        // a block, in the order of the backup file.
        for (const RegisterRow* row : BackupOrder())
            if (outcome.block.Holds(row->address) && (withLink || !IsLinkRegister(*row))) keys.push_back(KeyName(*row));
    }
    return keys;
}

// The reverse of the filter in KeysIn: a link key is reported either under the state of its block
// or as kept, never under both.
std::vector<std::string> KeptKeys(bool withLink) {
    std::vector<std::string> keys;
    if (!withLink)
        for (const RegisterRow* row : BackupOrder())
            if (IsLinkRegister(*row)) keys.push_back(KeyName(*row));
    return keys;
}

// Every block under the heading of what became of it, as text and as JSON.
void ReportBlocks(const std::vector<BlockOutcome>& outcomes, bool withLink, Result& result) {
    QJsonArray blocks;
    for (const BlockOutcome& outcome : outcomes)
        blocks.append(QJsonObject{{"first", outcome.block.start},
                                  {"last", outcome.block.start + outcome.block.count - 1},
                                  {"state", kBlockStates[int(outcome.state)].name}});
    result.json["blocks"] = blocks;
    // The JSON gets a list for each state even when it is empty, so that scripts find the same
    // keys every time; the text shows only headings that have keys.
    for (const BlockStateRow& row : kBlockStates) {
        const std::vector<std::string> keys = KeysIn(outcomes, row.state, withLink);
        result.json[row.name] = JsonStrings(keys);
        if (!keys.empty()) result.text += std::string(row.heading) + ":\n" + Listed(keys);
    }
    const std::vector<std::string> kept = KeptKeys(withLink);
    result.json["kept"] = JsonStrings(kept);
    if (!kept.empty()) result.text += "kept as the driver has them:\n" + Listed(kept);
    // Kept for scripts written before the states were told apart.
    std::vector<std::string> notWritten = KeysIn(outcomes, BlockState::Refused, withLink);
    // Refused and not sent together. Unconfirmed keys stay out of this list because the driver may
    // hold them after all.
    Append(notWritten, KeysIn(outcomes, BlockState::NotSent, withLink));
    result.json["not_written"] = JsonStrings(notWritten);
}

// Sends the blocks in order; stops after a block that failed or when a stop signal came, and
// says what became of each.
std::vector<BlockOutcome> WriteBlocks(DriverLink& link, const RegisterImage& wanted, Result& result, std::string& stopped) {
    // `stopped` is both the reason handed back to the caller and the switch for the rest of the
    // loop: as long as it is empty, blocks are sent.
    std::vector<BlockOutcome> outcomes;
    for (const RegisterBlock& block : kBackupWrites) {
        // Signals are looked at between blocks, so a block under way is finished and its outcome
        // known before the restore ends.
        if (stopped.empty())
            if (const int signal = TakeStopSignal()) {
                stopped = std::string("interrupted by ") + StopSignalName(signal) + " before " + RangeText(block);
                // The shell's convention for a program ended by a signal: interrupt is signal 2
                // and gives exit status 130.
                result.status = ExitStatus(128 + signal);
            }
        // The loop goes on instead of breaking off, so that each remaining block is recorded as
        // not sent and turns up in the report.
        if (!stopped.empty()) {
            outcomes.push_back({block, BlockState::NotSent});
            continue;
        }
        // Write is told only the range; the words it sends come from the link's image, so they
        // have to be placed there first.
        for (uint16_t address = block.start; address < block.start + block.count; ++address)
            link.Image().Set(address, wanted.Get(address));
        // The two handlers keep apart what is known: after a Refusal the driver has answered and
        // did not write, while another Failure, such as a lost reply, leaves open whether it did.
        // Both end the sending and hand their exit status on.
        try {
            link.Write(block.start, block.count);
            outcomes.push_back({block, BlockState::Written});
        } catch (const Refusal& refusal) {
            stopped = refusal.what();
            result.status = refusal.Status();
            outcomes.push_back({block, BlockState::Refused});
        } catch (const Failure& failure) {
            stopped = failure.what();
            result.status = failure.Status();
            outcomes.push_back({block, BlockState::Unconfirmed});
        }
    }
    return outcomes;
}

}  // namespace

namespace {

// The driver a backup is taken from, the time and the program, for the file's source section.
BackupSource SourceOf(const QJsonObject& driver) {
    // Numbers become decimal text, so an address 7 is stored as "7". An entry that is absent gives
    // an empty string, which SourceLine later leaves out.
    const auto text = [&](const char* key) {
        const QJsonValue value = driver[QLatin1String(key)];
        return value.isDouble() ? std::to_string(value.toInt()) : value.toString().toStdString();
    };
    const QDateTime now = QDateTime::currentDateTime();
    // The values are matched to the fields of BackupSource by position, so their order must follow
    // its declaration. The time is converted to a fixed offset first, because Qt writes the offset
    // into ISO text only then, not for plain local time.
    return {text("device_id"),
            text("firmware"),
            text("address"),
            text("port"),
            text("line"),
            now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString(),
            "veltro9-cli " VELTRO9_VERSION};
}

}  // namespace

// Every page is read before the file is touched, and the file is replaced whole: a failed read
// or write leaves no partial backup.
// Into a folder (an existing one, or for an address list), the file is named by the driver's
// address and device id: "address_7_id_9.ini".
Result Backup(const Options& options, Trace* trace) {
    std::string path = options.arguments[0];
    const bool intoFolder = options.backupIntoFolder || std::filesystem::is_directory(path);
    const auto link = OpenLink(options, trace);
    if (intoFolder) {
        // Read ahead of the pages because the device id is part of the file name.
        link->Read(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count);
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error) throw Failure(ExitStatus::FileError, "cannot make the folder " + path + ": " + error.message());
        // BackupFileFor finds a driver's file by the beginning of this name, so the two have to be
        // changed together.
        path = (std::filesystem::path(path) / ("address_" + std::to_string(options.address) + "_id_" +
                                               std::to_string(link->Image().Get(blocks::kDeviceInfo.start)) + ".ini"))
                   .string();
    }
    ReadPages(*link);
    IniFile ini(path);
    WriteDriverBackup(ini, link->Image());
    const QJsonObject driver = DriverJson(*link);
    WriteBackupSource(ini, SourceOf(driver));
    try {
        ini.Save();
    } catch (const IniWriteError& error) {
        // Turned into a Failure so that a file that cannot be written ends with the file error
        // status, as other failures of the command do.
        throw Failure(ExitStatus::FileError, std::string("cannot write the backup: ") + error.what());
    }
    Result result;
    const size_t keys = BackupOrder().size();
    result.text = std::to_string(keys) + " keys of " + link->Where() + " written to " + path + "\n";
    result.json = {{"file", Json(path)}, {"keys", int(keys)}};
    Merge(result.json, driver);
    return result;
}

namespace {

// Walks the same kBackupWrites as WriteBlocks, so the preview follows the blocks and the order of
// a real restore. No link exists here: the driver's part of the JSON is built from the options
// alone.
Result DryRestore(const Options& options, const std::string& path, const RegisterImage& wanted, bool withLink) {
    Result result;
    result.json = UnreadDriverJson(options);
    result.json["file"] = Json(path);
    QJsonArray writes;
    for (const RegisterBlock& block : kBackupWrites) {
        result.text += "would write " + RangeText(block) + ":\n";
        for (const FieldValue& field : DescribeBlock(wanted, block)) {
            const RegisterRow* row = FindRegister(field.first);
            // These registers would be sent too, but with the driver's own values, so showing the
            // file's values would mislead. A field whose first register is not in the map has no
            // row and is shown.
            if (!withLink && row && IsLinkRegister(*row)) continue;
            result.text += "  " + field.name + "  " + field.caption + ": " + WithUnit(field) + "\n";
            writes.append(FieldJson(field));
        }
    }
    if (!withLink) result.text += LinkKeysLeftOut("kept as the driver has them");
    result.json["dry_run"] = true;
    result.json["would_write"] = writes;
    return result;
}

}  // namespace

namespace {

// A port lost on the way must not take the report of the blocks with it.
void AddDriverIfReachable(QJsonObject& json, DriverLink& link, const Options& options) {
    try {
        AddDriver(json, link);
    } catch (const Failure&) {
        // Falls back to what the options say about the driver, so the JSON report still names it.
        Merge(json, UnreadDriverJson(options));
    }
}

// The address the file gives a driver is refused where anything answers already.
void RefuseTakenAddress(DriverLink& link, const RegisterImage& wanted) {
    const uint8_t address = uint8_t(wanted.Get(kDeviceAddressRegister));
    // The driver's present address is let through before the probe, since this very driver would
    // answer there and make its own address look taken.
    if (address == link.Address() || !link.AddressTaken(address)) return;
    throw Failure(ExitStatus::Usage, "the file's device_add " + std::to_string(address) +
                                         " is taken by a driver that answers there; nothing was written "
                                         "(leave out --with-link to keep the driver's own address)");
}

// After every block was sent: the driver followed to its new link when it was restored, and read back.
void ReadBack(DriverLink& link, const std::string& path, const RegisterImage& wanted, bool withLink, size_t written,
              Result& result) {
    if (withLink) {
        // The driver answers at its new address and line from the acknowledgement on.
        link.ChangeAddress(uint8_t(wanted.Get(kDeviceAddressRegister)));
        link.ChangeLine(LineOf(wanted));
        result.text += "the driver now answers at " + link.Where() + "\n";
        result.json["now_at"] = QJsonObject{{"address", wanted.Get(kDeviceAddressRegister)},
                                            {"baud", LineOf(wanted).baud},
                                            {"line", Json(DescribeLine(LineOf(wanted)))}};
    } else {
        result.text += LinkKeysLeftOut("kept as the driver has them");
    }
    // Has to come after the change of address and line, or a driver with a new link would not be
    // reached. The reads replace the words that WriteBlocks left in the image, so the comparison
    // below is against what the driver itself reports.
    ReadPages(link);
    const std::vector<KeyDifference> differences = Differences(wanted, link.Image(), withLink);
    QJsonArray notTaken;
    for (const KeyDifference& d : differences) notTaken.append(DifferenceJson(d, wanted, link.Image()));
    result.json["not_taken"] = notTaken;
    AddDriver(result.json, link);
    if (differences.empty()) {
        // The summary goes in front of the remarks gathered above about the link.
        result.text = CountOf(written, "key") + " from " + path + " written to " + link.Where() + " and read back\n" +
                      result.text;
        return;
    }
    // The writes were acknowledged, yet the driver holds other values, so the command ends with
    // the status of a difference and not with that of a failed transfer.
    result.status = ExitStatus::Differs;
    std::string lines;
    for (const KeyDifference& d : differences) lines += DifferenceLine(d, wanted, link.Image(), "written", "read back");
    result.text = CountOf(differences.size(), "key") + " of " + std::to_string(written) +
                  " did not take (read back differs):\n" + lines + result.text;
}

}  // namespace

// Returns quietly unless restore, --with-link and at least two addresses come together. It has to
// be called before the first driver is restored, because its message promises that nothing was
// sent.
void RefuseOneAddressForMany(const Options& options) {
    if (options.command != "restore" || !options.withLink || options.addresses.size() < 2) return;
    const std::string& path = options.arguments[0];
    // Read only to name the address in the message; an unreadable file is refused here with its
    // own message.
    const RegisterImage wanted = ReadBackupFile(path);
    throw Failure(ExitStatus::Usage, "restore --with-link over " + CountOf(options.addresses.size(), "driver") +
                                         " would give every one of them the address " + std::to_string(wanted.Get(kDeviceAddressRegister)) +
                                         " of " + path + "; nothing was sent (restore the link keys to one driver "
                                         "at a time, or leave out --with-link)");
}

// The file is found, read and checked before the port is opened, so a bad file or a dry run sends
// nothing. Then the link keys are settled, the blocks written and reported, and the pages read
// back only if no block stopped the run. Both ways of stopping meet at the end, where the reason
// is put in front of the report.
Result Restore(const Options& options, Trace* trace) {
    const std::string path = BackupFileFor(options);
    RegisterImage wanted = ReadBackupFile(path);
    RefuseValuesTheDriverWouldNotTake(path, wanted, options.withLink);
    if (options.dryRun) return DryRestore(options, path, wanted, options.withLink);

    const auto link = OpenLink(options, trace);
    if (options.withLink)
        RefuseTakenAddress(*link, wanted);
    else
        KeepDriversLink(*link, wanted);
    // Stands from before the first block until Restore returns, so it covers the reading back as
    // well.
    const RestoreJournal journal(*link, {std::begin(kBackupWrites), std::end(kBackupWrites)});
    Result result;
    std::string stopped;
    const std::vector<BlockOutcome> outcomes = WriteBlocks(*link, wanted, result, stopped);
    ReportBlocks(outcomes, options.withLink, result);
    result.json["file"] = Json(path);
    result.json["with_link"] = options.withLink;
    const size_t written = KeysIn(outcomes, BlockState::Written, options.withLink).size();
    if (stopped.empty()) {
        // ReadBack builds its own text, and on success that replaces the list of blocks, which
        // remains in the JSON. The list is kept aside so that it can be shown after all if reading
        // back fails.
        const std::string blocksText = result.text;
        result.text.clear();
        try {
            ReadBack(*link, path, wanted, options.withLink, written, result);
            return result;
        } catch (const Failure& failure) {
            stopped = std::string(failure.what()) + " (reading back)";
            result.status = failure.Status();
            result.text = blocksText;
        }
    }
    // result.status was already set where the run stopped, in WriteBlocks or in the handler above.
    result.text = "restore stopped: " + stopped + "\n" + result.text;
    result.json["error"] = Json(stopped);
    AddDriverIfReachable(result.json, *link, options);
    return result;
}

namespace {

// "device 9, firmware V1.02, address 1, 9600 8N1, port /dev/ttyUSB0, 2027-01-02T18:45:00Z, veltro9-cli 1.0"
std::string SourceLine(const IniFile& ini) {
    BackupSource source;
    if (!ReadBackupSource(ini, source)) return "no record of where it came from";
    std::string text;
    // Skips empty items, so an incomplete source section leaves neither a bare label nor a stray
    // comma.
    const auto add = [&](const char* label, const std::string& item) {
        if (!item.empty()) text += (text.empty() ? "" : ", ") + std::string(label) + item;
    };
    add("device ", source.deviceId);
    add("firmware ", source.firmware);
    add("address ", source.address);
    add("", source.line);
    add("port ", source.port);
    add("", source.time);
    add("", source.program);
    return text;
}

QJsonValue SourceJson(const IniFile& ini) {
    BackupSource source;
    // An empty QJsonValue is written as null, so the list of sources keeps two entries and their
    // places still tell the first file from the second.
    if (!ReadBackupSource(ini, source)) return QJsonValue();
    return QJsonObject{{"device_id", Json(source.deviceId)}, {"firmware", Json(source.firmware)},
                       {"address", Json(source.address)},    {"port", Json(source.port)},
                       {"line", Json(source.line)},          {"time", Json(source.time)},
                       {"program", Json(source.program)}};
}

// Two backup files against each other, with no driver: by key, with the window's names and units.
Result DiffFiles(const Options& options) {
    const std::string& first = options.arguments[0];
    const std::string& second = options.arguments[1];
    const RegisterImage a = ReadBackupFile(first);
    const RegisterImage b = ReadBackupFile(second);
    // The first file takes the part of the wanted values, so its values land in `fileValue` and
    // are labelled "first" below.
    const std::vector<KeyDifference> differences = Differences(a, b, options.withLink);
    Result result;
    QJsonArray json;
    std::string lines;
    for (const KeyDifference& d : differences) {
        lines += DifferenceLine(d, a, b, "first", "second");
        json.append(DifferenceJson(d, a, b, QStringLiteral("first"), QStringLiteral("second")));
    }
    // Opened again for their source sections, since ReadBackupFile hands back only the registers.
    const IniFile firstIni(first), secondIni(second);
    result.text = "first:  " + first + " (" + SourceLine(firstIni) + ")\nsecond: " + second + " (" +
                  SourceLine(secondIni) + ")\n";
    if (differences.empty())
        result.text += "no differences\n";
    else
        result.text += CountOf(differences.size(), "key") + (differences.size() == 1 ? " differs" : " differ") + ":\n" + lines;
    if (!options.withLink) result.text += LinkKeysLeftOut("not compared");
    result.json = {{"files", JsonStrings({first, second})},
                   {"sources", QJsonArray{SourceJson(firstIni), SourceJson(secondIni)}},
                   {"differences", json},
                   {"with_link", options.withLink}};
    // The exit status tells a script whether the files differ, without reading the text.
    result.status = differences.empty() ? ExitStatus::Ok : ExitStatus::Differs;
    return result;
}

}  // namespace

// Two arguments compare files without a driver; one argument is a file or a folder of backups set
// against the driver. The file is read before the port is opened, so a bad one is refused with
// nothing sent.
Result Diff(const Options& options, Trace* trace) {
    if (options.arguments.size() == 2) return DiffFiles(options);
    const std::string path = BackupFileFor(options);
    const RegisterImage file = ReadBackupFile(path);
    const auto link = OpenLink(options, trace);
    ReadPages(*link);
    const std::vector<KeyDifference> differences = Differences(file, link->Image(), options.withLink);
    Result result;
    QJsonArray json;
    std::string lines;
    for (const KeyDifference& d : differences) {
        lines += DifferenceLine(d, file, link->Image(), "file", "driver");
        json.append(DifferenceJson(d, file, link->Image()));
    }
    size_t compared = 0;
    // Each condition counts as 0 or 1, so the sum is the number of keys that took part in the
    // comparison.
    for (const RegisterRow* row : BackupOrder()) compared += options.withLink || !IsLinkRegister(*row);
    if (differences.empty())
        result.text = "no differences: " + CountOf(compared, "key") + " equal\n";
    else
        result.text = CountOf(differences.size(), "key") + (differences.size() == 1 ? " differs" : " differ") +
                      " between " + path + " and " + link->Where() + ":\n" + lines;
    if (!options.withLink) result.text += LinkKeysLeftOut("not compared");
    result.json = {{"file", Json(path)}, {"differences", json}, {"with_link", options.withLink}};
    AddDriver(result.json, *link);
    result.status = differences.empty() ? ExitStatus::Ok : ExitStatus::Differs;
    return result;
}

}  // namespace veltro9::cli
