// backup, restore and diff: the four parameter pages against a backup file the window reads
// and writes.

#include <algorithm>
#include <iterator>

#include "backup/backup_file.h"
#include "commands.h"
#include "driver_link.h"
#include "field_view.h"

namespace veltro9::cli {
namespace {

// The reads of the four pages, as the window's pages read them.
constexpr RegisterBlock kPageReads[] = {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kCommunicationPage};

void ReadPages(DriverLink& link) {
    for (const RegisterBlock& block : kPageReads) link.Read(block.start, block.count);
}

std::string KeyName(const RegisterRow& row) { return std::string(BackupSection(row)) + "/" + row.key; }

// The registers of a backup file in the driver's order; a file that is not a whole backup is
// refused before anything is sent.
RegisterImage ReadBackupFile(const std::string& path) {
    const IniFile ini(path);
    if (!IsBackupFile(ini))
        throw Failure(ExitStatus::Usage, path + " is not a backup file (unreadable, or without any of the sections "
                                                "MOTOR_PARA, SYSTERM_PARA, PID_PARA, COMMU_PARA)");
    RegisterImage registers;
    const std::vector<std::string> problems = ReadDriverBackup(ini, registers);
    if (!problems.empty()) {
        std::string message = path + " is not a whole backup file:";
        for (const std::string& problem : problems) message += "\n  " + problem;
        throw Failure(ExitStatus::Usage, message);
    }
    return registers;
}

std::vector<std::string> KeysOf(const RegisterBlock& block) {
    std::vector<std::string> keys;
    for (const RegisterRow* row : BackupOrder())
        if (block.Holds(row->address)) keys.push_back(KeyName(*row));
    return keys;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// "  MOTOR_PARA: rate_current, max_speed_h, ..." a line per section.
std::string Listed(const std::vector<std::string>& keys) {
    std::string text;
    std::string section;
    for (const std::string& key : keys) {
        const size_t slash = key.find('/');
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

struct KeyDifference {
    const RegisterRow* row;
    uint16_t fileValue;
    uint16_t driverValue;
};

// Keys whose value in `wanted` differs from `actual`, both in the driver's order.
std::vector<KeyDifference> Differences(const RegisterImage& wanted, const RegisterImage& actual) {
    std::vector<KeyDifference> differences;
    for (const RegisterRow* row : DifferingKeys(wanted, actual))
        differences.push_back(
            {row, KeyValueOfRegister(*row, wanted.Get(row->address)), KeyValueOfRegister(*row, actual.Get(row->address))});
    return differences;
}

// "MOTOR_PARA/rate_current  额定电流  file: 12.50 A (1250)  driver: 10.00 A (1000)"
std::string DifferenceLine(const KeyDifference& d, const RegisterImage& file, const RegisterImage& driver,
                           const char* fileLabel, const char* driverLabel) {
    const FieldValue fileField = DescribeFieldOf(file, d.row->address);
    const FieldValue driverField = DescribeFieldOf(driver, d.row->address);
    return "  " + KeyName(*d.row) + "  " + fileField.caption + "  " + fileLabel + ": " + WithUnit(fileField) + " (" +
           std::to_string(d.fileValue) + ")  " + driverLabel + ": " + WithUnit(driverField) + " (" +
           std::to_string(d.driverValue) + ")\n";
}

QJsonObject DifferenceJson(const KeyDifference& d, const RegisterImage& file, const RegisterImage& driver) {
    const FieldValue fileField = DescribeFieldOf(file, d.row->address);
    const FieldValue driverField = DescribeFieldOf(driver, d.row->address);
    return {{"section", BackupSection(*d.row)},
            {"key", d.row->key},
            {"caption", Json(fileField.caption)},
            {"unit", Json(fileField.unit)},
            {"file", d.fileValue},
            {"driver", d.driverValue},
            {"file_text", Json(fileField.text)},
            {"driver_text", Json(driverField.text)}};
}

}  // namespace

// Every page is read before the file is touched, and the file is replaced whole: a failed read
// or write leaves no partial backup.
Result Backup(const Options& options, Trace* trace) {
    const std::string& path = options.arguments[0];
    const auto link = OpenLink(options, trace);
    ReadPages(*link);
    IniFile ini(path);
    WriteDriverBackup(ini, link->Image());
    try {
        ini.Save();
    } catch (const IniWriteError& error) {
        throw Failure(ExitStatus::FileError, std::string("cannot write the backup: ") + error.what());
    }
    Result result;
    const size_t keys = BackupOrder().size();
    result.text = std::to_string(keys) + " keys of " + link->Where() + " written to " + path + "\n";
    result.json = {{"file", Json(path)}, {"keys", int(keys)}};
    return result;
}

Result Restore(const Options& options, Trace* trace) {
    const std::string& path = options.arguments[0];
    const RegisterImage wanted = ReadBackupFile(path);
    Result result;
    result.json["file"] = Json(path);
    if (options.dryRun) {
        QJsonArray writes;
        for (const RegisterBlock& block : kBackupWrites) {
            result.text += "would write R" + std::to_string(block.start) + "..R" +
                           std::to_string(block.start + block.count - 1) + ":\n";
            for (const FieldValue& field : DescribeBlock(wanted, block)) {
                result.text += "  " + field.name + "  " + field.caption + ": " + WithUnit(field) + "\n";
                writes.append(QJsonObject{{"name", Json(field.name)}, {"caption", Json(field.caption)},
                                          {"value", Json(field.text)}, {"unit", Json(field.unit)}});
            }
        }
        result.json["dry_run"] = true;
        result.json["would_write"] = writes;
        return result;
    }

    const auto link = OpenLink(options, trace);
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    std::string stopped;
    for (const RegisterBlock& block : kBackupWrites) {
        if (!stopped.empty()) {
            Append(notWritten, KeysOf(block));
            continue;
        }
        for (uint16_t address = block.start; address < block.start + block.count; ++address)
            link->Image().Set(address, wanted.Get(address));
        try {
            link->Write(block.start, block.count);
            Append(written, KeysOf(block));
        } catch (const Failure& failure) {
            stopped = failure.what();
            result.status = failure.Status();
            Append(notWritten, KeysOf(block));
        }
    }
    result.json["written"] = JsonStrings(written);
    result.json["not_written"] = JsonStrings(notWritten);
    if (!stopped.empty()) {
        result.text = "restore stopped: " + stopped + "\nwritten:\n" + Listed(written) + "not written:\n" +
                      Listed(notWritten);
        result.json["error"] = Json(stopped);
        return result;
    }

    ReadPages(*link);
    const std::vector<KeyDifference> differences = Differences(wanted, link->Image());
    QJsonArray notTaken;
    for (const KeyDifference& d : differences) notTaken.append(DifferenceJson(d, wanted, link->Image()));
    result.json["not_taken"] = notTaken;
    if (differences.empty()) {
        result.text = std::to_string(written.size()) + " keys from " + path + " written to " + link->Where() +
                      " and read back\n";
        return result;
    }
    result.status = ExitStatus::Differs;
    result.text = std::to_string(differences.size()) + " of " + std::to_string(written.size()) +
                  " keys did not take (read back differs):\n";
    for (const KeyDifference& d : differences)
        result.text += DifferenceLine(d, wanted, link->Image(), "written", "read back");
    return result;
}

Result Diff(const Options& options, Trace* trace) {
    const std::string& path = options.arguments[0];
    const RegisterImage file = ReadBackupFile(path);
    const auto link = OpenLink(options, trace);
    ReadPages(*link);
    const std::vector<KeyDifference> differences = Differences(file, link->Image());
    Result result;
    QJsonArray json;
    for (const KeyDifference& d : differences) {
        result.text += DifferenceLine(d, file, link->Image(), "file", "driver");
        json.append(DifferenceJson(d, file, link->Image()));
    }
    if (differences.empty())
        result.text = "no differences: " + std::to_string(BackupOrder().size()) + " keys equal\n";
    else
        result.text = std::to_string(differences.size()) + " keys differ between " + path + " and " +
                      link->Where() + ":\n" + result.text;
    result.json = {{"file", Json(path)}, {"differences", json}};
    result.status = differences.empty() ? ExitStatus::Ok : ExitStatus::Differs;
    return result;
}

}  // namespace veltro9::cli
