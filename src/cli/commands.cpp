/*
 * Looks a command up in one table, runs it against a single driver or a list of them, and gives
 * its text, JSON and exit status back in one Result. RunCommand opens the write log first, because
 * OpenLink hands that log to each link before opening the port. Commands that talk to a driver
 * read blocks into the link's register image and describe or compare what the image then holds, so
 * a read must come before the decoding that uses it. Trouble travels as a Failure: with one driver
 * it leaves RunCommand, while a run over several drivers turns it into that driver's result.
 * Writes go one request at a time and are checked by reading back or by probing for the driver.
 */
#include "commands.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "backup/backup_file.h"
#include "command_table.h"
#include "device/encodings.h"
#include "device/register_display.h"
#include "driver_link.h"
#include "field_view.h"
#include "port_discovery.h"
#include "link/network_address.h"
#include "link/sim_announcement.h"
#include "write_log.h"

namespace veltro9::cli {
namespace {

// The options of every command that talks to one driver.
#define VELTRO9_LINK_OPTIONS "port baud parity address timeout retries json trace lang log"

// The strings added after VELTRO9_LINK_OPTIONS must start with a blank, since adjacent literals
// are joined as they stand and Accepts splits names by blanks. readdress lists from and to but not
// address, as those two name the driver. recover does not need a port on the command line because
// the journal can supply it. The lambda for ports only fits Ports to the signature of `run`,
// dropping the trace.
const CommandRow kCommands[] = {
    {"ports", "ports", "list the serial ports with their device names, simulated drivers included", 0, 0, "json lang",
     [](const Options& o, Trace*) { return Ports(o); }, false, "veltro9-cli ports --json"},
    {"scan", "scan [--baud LIST] [--parity LIST] [--address RANGE]",
     "find the drivers on the line: every address at every line setting, each driver listed once", 0, 0,
     VELTRO9_LINK_OPTIONS, Scan, true, "veltro9-cli scan -p ttyUSB0 --baud all --parity 8N1,8E1 -a 1-32"},
    {"info", "info", "identity and live state of the driver(s)", 0, 0, VELTRO9_LINK_OPTIONS, Info, true,
     "veltro9-cli info -p ttyUSB0 -a 1,3,5-9 --json"},
    {"monitor", "monitor [--interval MS] [--csv FILE] [--count N] [--max-failures N]",
     "the live state, refreshed; Ctrl+C ends it", 0, 0, VELTRO9_LINK_OPTIONS " interval csv count max-failures",
     Monitor, true, "veltro9-cli monitor -p ttyUSB0 --interval 200 --csv live.csv --max-failures 10"},
    {"backup", "backup FILE|FOLDER",
     "read the four parameter pages into a backup file the window loads; into a folder (an existing one, or "
     "for an address list) one file per driver, address_N_id_ID.ini",
     1, 1, VELTRO9_LINK_OPTIONS, Backup, true, "veltro9-cli backup line7/ -p ttyUSB0 -a 1-5"},
    {"restore", "restore FILE|FOLDER [--dry-run] [--with-link]",
     "write a backup file to the driver(s), read it back and confirm every key; the driver's address, line "
     "and CAN node id stay its own unless --with-link (one driver, onto an address where nothing answers); from "
     "a folder of 'backup', each driver its own file",
     1, 1, VELTRO9_LINK_OPTIONS " dry-run with-link", Restore, true,
     "veltro9-cli restore golden.ini -p ttyUSB0 -a 1-5 --json"},
    {"diff", "diff FILE|FOLDER [--with-link] | diff FILE FILE",
     "compare the driver(s) with a backup file, key by key (a folder of 'backup': each driver with its own file); "
     "or two backup files, with no driver", 1, 2,
     VELTRO9_LINK_OPTIONS " with-link", Diff, true, "veltro9-cli diff golden.ini -p ttyUSB0 -a 1-5"},
    {"get", "get REG[..REG]... | get kp|ki|kd...",
     "read registers and ranges (numbers, key names or 'phase'), raw and decoded; or the PID page's gains kp, ki, "
     "kd in the page's unit, as set takes them",
     1, 32, VELTRO9_LINK_OPTIONS, Get, true, "veltro9-cli get rate_current..lock_current 72 -p ttyUSB0 -a 1-3"},
    {"set", "set REG=VALUE... [--dry-run]",
     "write registers in the order given (0x06; phase=1,2,3,4,5,6 and the PID page's gains kp=, ki=, kd= in "
     "the page's unit each as one 0x10)", 1, 16,
     VELTRO9_LINK_OPTIONS " dry-run", Set, true, "veltro9-cli set polse=4 phase=3,1,2,6,5,4 kp=1.5 -p ttyUSB0"},
    {"step", "step --to RPM [--from RPM] [--seconds S] [--csv FILE] [--yes] [--no-link-guard]",
     "run the motor to a target speed, capture the speed as fast as the line allows, stop it, and measure the "
     "step: rise time, overshoot, settling time and steady-state error",
     0, 0, VELTRO9_LINK_OPTIONS " to from seconds csv yes no-link-guard", Step, true,
     "veltro9-cli step --to 1500 -p ttyUSB0 -b 115200 --csv step.csv --json"},
    {"tune", "tune [--style smooth|standard|fast] [--apply] [--to RPM] [--from RPM] [--seconds S] [--yes] [--no-link-guard]",
     "tune the speed loop: up to 6 steps, each with the Kp and Ki suggested by the one before, until the "
     "response meets the style; sustained oscillation puts the last good gains back at once",
     0, 0, VELTRO9_LINK_OPTIONS " style apply to from seconds csv yes no-link-guard", Tune, true,
     "veltro9-cli tune --style standard --apply -p ttyUSB0 -b 115200"},
    {"readdress", "readdress --from N --to M",
     "give the driver at N the address M, then check it answers at M and no longer at N", 0, 0,
     "port baud parity timeout retries json trace lang log from to", Readdress, true,
     "veltro9-cli readdress --from 1 --to 7 -p ttyUSB0"},
    {"recover", "recover [JOURNAL] [--dry-run]",
     "put back the words a change journal holds (left by a killed program), on the driver it names (the port "
     "unless --port, the address unless --address), read them back and remove the journal; JOURNAL defaults to "
     "the user's state folder's",
     0, 1, "port baud parity address timeout retries json trace lang dry-run", Recover, false,
     "veltro9-cli recover -b 115200"},
};

#undef VELTRO9_LINK_OPTIONS

// Always six characters, "0x" and four digits: 259 gives 0x0103. With the terminating zero that is
// seven bytes, so the buffer of 8 holds every 16-bit value.
std::string Hex(uint16_t value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", unsigned(value));
    return hex;
}

// The width counts bytes, not characters, so a UTF-8 text with multi-byte characters is padded
// short of its column. A text already at or over the width comes back whole, with no blank after
// it.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}


// "  rate_current             额定电流: 10.00 A"
std::string FieldLine(const FieldValue& field) {
    return "  " + Padded(field.name, 26) + field.caption + ": " + WithUnit(field) + "\n";
}

}  // namespace

// Zero takes the plural as well: "0 drivers", "1 driver", "2 drivers". Only nouns that form their
// plural with a plain s fit.
std::string CountOf(size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The text must be UTF-8, which is what fromStdString decodes.
QString Json(const std::string& text) { return QString::fromStdString(text); }

QJsonArray JsonStrings(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts) array.append(Json(text));
    return array;
}

// Through a gateway the line's speed and format are the gateway's, which the command does not
// know: null rather than the settings it never used.
QJsonValue BaudJson(const std::string& port, const LineSetting& line) {
    return IsNetworkPort(port) ? QJsonValue() : QJsonValue(line.baud);
}
QJsonValue LineJson(const std::string& port, const LineSetting& line) {
    return IsNetworkPort(port) ? QJsonValue() : QJsonValue(Json(DescribeLine(line)));
}

// May put a request on the wire: when the link does not know the driver's identity yet, the device
// block is probed here. Call it while the link is set to the address the result should describe.
QJsonObject DriverJson(DriverLink& link) {
    const LineSetting line = link.Line();
    QJsonObject json{{"port", Json(link.Port())},
                     {"address", link.Address()},
                     {"baud", BaudJson(link.Port(), line)},
                     {"line", LineJson(link.Port(), line)},
                     {"device_id", QJsonValue()},
                     {"firmware", QJsonValue()}};
    // Present only for a network link, so its absence tells a reader that the count does not
    // apply, not that it is 0.
    if (link.Network()) json["dropped_replies"] = qint64(link.DroppedReplies());
    // The probe's outcome is not checked here; if the identity is still unknown afterwards,
    // device_id and firmware keep the nulls they were given above.
    if (!link.KnowsIdentity()) link.Probe(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count);
    if (link.KnowsIdentity()) {
        for (const FieldValue& field : DescribeBlock(link.Image(), blocks::kDeviceInfo)) {
            if (field.name == "device_id") json["device_id"] = int(field.raw);
            if (field.name == "firmware_version") json["firmware"] = Json(field.text);
        }
    }
    return json;
}

// The same basic keys as DriverJson, filled from the options alone, for results where no driver
// was read. Keeping both lists alike lets a script read either result the same way. An empty port
// becomes null.
QJsonObject UnreadDriverJson(const Options& options) {
    return {{"port", options.port.empty() ? QJsonValue() : QJsonValue(Json(options.port))},
            {"address", options.address},
            {"baud", BaudJson(options.port, options.line)},
            {"line", LineJson(options.port, options.line)},
            {"device_id", QJsonValue()},
            {"firmware", QJsonValue()}};
}

// On a key both objects hold, the value from `more` replaces the one in `json`; keys found only in
// `json` stay.
void Merge(QJsonObject& json, const QJsonObject& more) {
    for (auto it = more.begin(); it != more.end(); ++it) json[it.key()] = it.value();
}

void AddDriver(QJsonObject& json, DriverLink& link) { Merge(json, DriverJson(link)); }

// Opens the port before returning, so a caller holds a link that is ready for requests. If Open
// throws, the unique_ptr destroys the link on the way out.
std::unique_ptr<DriverLink> OpenLink(const Options& options, Trace* trace) {
    DriverLink::Settings settings;
    settings.port = options.port;
    settings.line = options.line;
    settings.address = options.address;
    settings.timeoutMs = options.timeoutMs;
    settings.retries = options.retries;
    auto link = std::make_unique<DriverLink>(settings, trace);
    // Set before Open so that the log is in place before any request can be sent over the link.
    link->LogWritesTo(RunWriteLog());
    link->Open();
    return link;
}

// Blanks are put around both the list and the name so that only whole names match: without them
// "link" would be found inside "with-link". The option must be a single name, since "port baud"
// would match as a piece of the list.
bool CommandRow::Accepts(const std::string& option) const {
    const std::string list = std::string(" ") + options + " ";
    return list.find(" " + option + " ") != std::string::npos;
}

// Compares the full name, case included. The pointer is into a static table and stays valid for
// the whole run; an unknown name gives null, which the caller must check.
const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : kCommands)
        if (name == row.name) return &row;
    return nullptr;
}

// Together with CommandsEnd a half-open range over the table in its written order; the end pointer
// must not be dereferenced.
const CommandRow* CommandsBegin() { return std::begin(kCommands); }
const CommandRow* CommandsEnd() { return std::end(kCommands); }

namespace {

// The first line of a result's text, for the summary.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A stop signal is reported as 128 plus its number, so SIGINT, which is 2, gives 130. Ordinary
// statuses have to stay at 128 or below for this test to hold.
bool WasInterrupted(ExitStatus status) { return int(status) > 128; }

// "5 drivers: 3 ok, 1 differs, 1 failed", with "2 not reached" after a stop signal: how each fared.
std::string SummaryHead(size_t drivers, const QJsonArray& results) {
    // Any status other than Ok and Differs counts as failed, an interrupted driver's included.
    size_t ok = 0, differ = 0, failed = 0;
    for (const QJsonValue& result : results) {
        const int status = result.toObject()["status"].toInt();
        (status == int(ExitStatus::Ok) ? ok : status == int(ExitStatus::Differs) ? differ : failed) += 1;
    }
    std::string head;
    // Leaves out groups with a count of zero and puts the comma only before the second and later
    // ones.
    const auto add = [&](size_t count, const std::string& what) {
        if (count > 0) head += (head.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(ok, "ok");
    add(differ, differ == 1 ? "differs" : "differ");
    add(failed, "failed");
    // Each address adds at most one result, so the unsigned subtraction cannot go below zero. With
    // 5 addresses and a stop during the third after two good ones, the line reads "5 drivers: 2
    // ok, 1 failed, 2 not reached".
    add(drivers - size_t(results.size()), "not reached");
    return CountOf(drivers, "driver") + ": " + head;
}

// One driver after another on the same line, each with its own result; a failure of one is its
// result and the next one goes on, unless a stop signal ended the run (taken between drivers, so
// that each driver's result is whole). The exit status is the worst of them.
Result RunOnEveryDriver(const CommandRow& row, const Options& options, Trace* trace) {
    Result all;
    QJsonArray drivers;
    std::string summary;
    for (const uint8_t address : options.addresses) {
        // Looked at before each driver, the first one included, so a stop that arrives early
        // leaves the remaining addresses untouched.
        if (const int signal = TakeStopSignal()) {
            const std::string stopped =
                std::string("interrupted by ") + StopSignalName(signal) + " before address " + std::to_string(address);
            all.text += stopped + "\n";
            all.status = ExitStatus(128 + signal);
            all.json["error"] = Json(stopped);
            break;
        }
        // Each driver gets its own copy of the options, narrowed to one address in both fields, so
        // the command runs just as it would for a single driver and the caller's list is not
        // changed.
        Options one = options;
        one.address = address;
        one.addresses = {address};
        Result result;
        // Only a Failure becomes this driver's result; an exception of another type ends the whole
        // run. The JSON is built from the options because the command threw before it could return
        // its own.
        try {
            result = row.run(one, trace);
        } catch (const Failure& failure) {
            result.status = failure.Status();
            result.text = std::string(failure.what()) + "\n";
            result.json = UnreadDriverJson(one);
            result.json["error"] = Json(failure.what());
        }
        // A command can also report trouble by returning a status instead of throwing. Its first
        // text line then serves as the error, unless it set one itself, so each failed driver has
        // an "error" key.
        if (result.status != ExitStatus::Ok && result.status != ExitStatus::Differs && !result.json.contains("error"))
            result.json["error"] = Json(FirstLine(result.text));
        // Must be set before the append below: the array stores a copy, and SummaryHead counts
        // from this number.
        result.json["status"] = int(result.status);
        result.json["command"] = Json(options.command);
        drivers.append(result.json);
        all.text += "== address " + std::to_string(address) + "\n" + result.text;
        summary += "  address " + std::to_string(address) + ": " +
                   (result.status == ExitStatus::Ok ? "ok" : "status " + std::to_string(int(result.status))) + "  " +
                   FirstLine(result.text) + "\n";
        // The worst is the numerically highest, so the order of the ExitStatus values decides what
        // a mixed run returns. One driver that differs among good ones makes the whole run
        // Differs.
        all.status = std::max(all.status, result.status);
        // Leaves only after the result was appended and summarised, so the interrupted driver is
        // still listed.
        if (WasInterrupted(result.status)) break;
    }
    all.text += "summary: " + SummaryHead(options.addresses.size(), drivers) + "\n" + summary;
    // Kept aside because the next line replaces the whole object; value() gives Undefined when no
    // stop was recorded, and then no "error" key is added.
    const QJsonValue stopped = all.json.value("error");
    all.json = UnreadDriverJson(options);
    if (!stopped.isUndefined()) all.json["error"] = stopped;
    // These three belong to one driver and would mislead at the top level of a list; each entry
    // under "drivers" carries its own. Port, baud and line stay, being common to all.
    all.json.remove("address");
    all.json.remove("device_id");
    all.json.remove("firmware");
    all.json["drivers"] = drivers;
    return all;
}

}  // namespace

// The checks come before the log is opened and any driver is contacted. With a single driver a
// Failure goes through to the caller; with several it is kept among the results.
Result RunCommand(const Options& options, Trace* trace) {
    const CommandRow* row = FindCommand(options.command);
    if (!row) throw Failure(ExitStatus::Usage, "unknown command '" + options.command + "'");
    RefuseOneAddressForMany(options);
    OpenWriteLog(options.logFile, options.command);
    // monitor reads its list's drivers in turn in every round itself.
    if (options.addresses.size() > 1 && options.command != "monitor") return RunOnEveryDriver(*row, options, trace);
    return row->run(options, trace);
}

Result Ports(const Options&) {
    Result result;
    QJsonArray ports;
    for (const QString& item : DiscoverPortItems()) {
        // An item is the device name, a blank and the description: "ttyUSB0 USB Serial" splits at
        // the first blank into "ttyUSB0" and "USB Serial". An item without a blank is all name,
        // with an empty description.
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        const QString name = blank < 0 ? item : item.left(blank);
        QString description = blank < 0 ? QString() : item.mid(blank + 1).trimmed();
        // The announcement's wording is the window's; the command line speaks its own language.
        if (CurrentLanguage() == Language::English && description == QString::fromUtf8(kSimPortDescription))
            description = QStringLiteral("VELTRO-9 simulated driver");
        ports.append(QJsonObject{{"name", name}, {"description", description}});
        result.text += (name + QLatin1Char(' ') + description).trimmed().toStdString() + "\n";
    }
    // Only the text says so in words; the JSON still has "ports", as an empty array.
    if (ports.isEmpty()) result.text = "no serial ports\n";
    result.json["ports"] = ports;
    return result;
}

Result Info(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    // Both blocks are read before any text is built, so a failed read throws instead of giving
    // half an answer.
    link->Read(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count);
    link->Read(blocks::kLiveStatus.start, blocks::kLiveStatus.count);
    Result result;
    result.text = Translated("Tmainform", "设备信息") + " (" + link->Where() + ")\n";
    QJsonArray device;
    for (const FieldValue& field : DescribeBlock(link->Image(), blocks::kDeviceInfo)) {
        result.text += FieldLine(field);
        device.append(FieldJson(field));
    }
    result.text += Translated("Tmainform", "实时信息") + "\n";
    QJsonArray live;
    for (const FieldValue& field : DescribeBlock(link->Image(), blocks::kLiveStatus)) {
        result.text += FieldLine(field);
        live.append(FieldJson(field));
    }
    result.json["device"] = device;
    result.json["live"] = live;
    AddDriver(result.json, *link);
    return result;
}

namespace {

// Each gain asked for, in the page's unit: the page's own text, and its exact value, which set
// takes back to the same registers.
void DescribeGains(const Options& options, const RegisterImage& image, Result& result) {
    QJsonObject gains;
    for (const Options::GainRead& gain : options.gainReads) {
        // The high word sits at the lower address: the line printed below shows raw >> 16 for
        // R(address) and the low 16 bits for R(address + 1).
        const uint32_t raw = image.Pair(gain.address);
        const double exact = double(raw) / kGainScale;
        const std::string shown = FormatGain(raw);
        char exactText[32];
        std::snprintf(exactText, sizeof exactText, "%.10g", exact);
        // The page's text is parsed back and compared with the full value. When rounding lost
        // something, the exact value follows in brackets, so the user can copy a number that leads
        // back to the same registers.
        const bool roundsExactly = std::strtod(shown.c_str(), nullptr) == exact;
        result.text += Padded(gain.name, 4) + shown + (roundsExactly ? "" : std::string("  (") + exactText + ")") + "  R" + std::to_string(gain.address) + "..R" + std::to_string(gain.address + 1) + " = " +
                       Hex(uint16_t(raw >> 16)) + " " + Hex(uint16_t(raw)) + "\n";
        // The unrounded value, not the page's text, so a script loses nothing.
        gains[Json(gain.name)] = exact;
    }
    result.json["gains"] = gains;
}

// Each register of a range as read, raw and decoded.
void DescribeRange(const Options& options, const Options::ReadRange& range, const RegisterImage& image, Result& result,
                   QJsonArray& registers) {
    for (uint16_t address = range.first; address < range.first + range.count; ++address) {
        const uint16_t word = image.Get(address);
        FieldValue field = DescribeFieldOf(image, address);
        // Half a pair or a part of the phase text says nothing on its own.
        if (field.first < range.first || field.last >= range.first + range.count) field.text.clear();
        const RegisterRow* row = FindRegister(address);
        const std::string key = row ? row->key : "";
        // A key's value as the backup file holds it; the phase pairs' bytes are the other way round.
        const uint16_t value = row ? KeyValueOfRegister(*row, word) : word;
        char raw[48];
        // This column shows the value as the backup file holds it, which can differ from the
        // register's word: 1234 prints as " 1234 0x04D2".
        std::snprintf(raw, sizeof raw, "%5u 0x%04X", unsigned(value), unsigned(value));
        // The word as sent on the line is added only where the key's value has another byte order,
        // to keep ordinary lines short.
        const std::string registerWord = value == word ? "" : "  (register " + Hex(word) + ")";
        // When gains were asked for, DescribeGains has already printed their registers, so the
        // text is not repeated here. The JSON entry below is still added.
        if (options.gainReads.empty())
            result.text += "R" + Padded(std::to_string(address), 4) + Padded(key, 26) + raw + registerWord +
                           (field.text.empty() ? "" : "  " + field.caption + ": " + WithUnit(field)) + "\n";
        registers.append(QJsonObject{{"register", address}, {"key", Json(key)}, {"value", value}, {"raw", word},
                                     {"field", Json(field.name)}, {"decoded", Json(field.text)},
                                     {"unit", Json(field.unit)}});
    }
}

}  // namespace

Result Get(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    // Everything is read before anything is described, so a failure part-way gives no partial
    // list. DescribeGains takes its words from the image only, so `reads` has to cover the
    // registers of each gain as well.
    for (const Options::ReadRange& range : options.reads) link->Read(range.first, range.count);
    Result result;
    if (!options.gainReads.empty()) DescribeGains(options, link->Image(), result);
    QJsonArray registers;
    for (const Options::ReadRange& range : options.reads)
        DescribeRange(options, range, link->Image(), result, registers);
    result.json["registers"] = registers;
    AddDriver(result.json, *link);
    return result;
}

namespace {

// "R45 = 9", "R46..R48 = 0x0103 0x0602 0x0405 (phase=3,1,2,6,5,4)"
std::string WriteText(const RegisterWrite& write) {
    // One value prints in decimal, several in hex. The last register is address + size - 1: three
    // values from 46 give R46..R48.
    if (write.values.size() == 1) return "R" + std::to_string(write.address) + " = " + std::to_string(write.values[0]);
    std::string text = "R" + std::to_string(write.address) + "..R" + std::to_string(write.address + write.values.size() - 1) + " =";
    for (const uint16_t value : write.values) text += " " + Hex(value);
    return text;
}

void Send(DriverLink& link, const RegisterWrite& write) {
    // The image has to be filled first, because the write calls take only an address or a count
    // and no values. Until a read replaces them, these words are what was asked for, not what the
    // driver is known to hold.
    for (size_t i = 0; i < write.values.size(); ++i) link.Image().Set(write.address + i, write.values[i]);
    if (write.values.size() == 1)
        link.WriteSingle(write.address);
    else
        link.Write(write.address, uint16_t(write.values.size()));
}

// A command register acts rather than holds, and the driver's address and line move it away from
// the link that wrote them: none of them can be read back where it was written.
const char* WhyNotReadBack(const RegisterWrite& write) {
    // One such register anywhere in the range rules out reading back the whole write. can_id is a
    // link register too but is let through, since changing it leaves the address and line in use
    // here as they were. Null means the write can be read back.
    for (uint16_t address = write.address; address < write.address + write.values.size(); ++address) {
        if (address >= kStopCommandRegister && address <= kPhaseLearningRegister) return "a command";
        const RegisterRow* row = FindRegister(address);
        if (row && IsLinkRegister(*row) && std::string(row->key) != "can_id") return "it moves the driver's link";
    }
    return nullptr;
}

// What the driver holds after the write; empty when it cannot be read back.
std::vector<uint16_t> ReadBack(DriverLink& link, const RegisterWrite& write) {
    // An empty result is kept for this case alone, so a write must have at least one value. The
    // read also replaces the wanted words in the image with the driver's own.
    if (WhyNotReadBack(write)) return {};
    link.Read(write.address, uint16_t(write.values.size()));
    std::vector<uint16_t> words;
    for (size_t i = 0; i < write.values.size(); ++i) words.push_back(link.Image().Get(uint16_t(write.address + i)));
    return words;
}

// Decimal for one word and hex for several, as in WriteText, so the wanted and the held values can
// be compared by eye.
std::string Words(const std::vector<uint16_t>& words) {
    std::string text;
    for (const uint16_t word : words) text += (text.empty() ? "" : " ") + (words.size() == 1 ? std::to_string(word) : Hex(word));
    return text;
}

// A write that failed after others took: the failure, with what the driver holds of the writes
// before it and whether it may hold this one.
Result StoppedAt(Result done, const QJsonArray& writes, const RegisterWrite& write, bool acknowledged,
                 const Failure& failure, DriverLink& link, const Options& options) {
    // A refusal is a definite no from the driver, whereas another failure before the
    // acknowledgement leaves open whether the write took. The text keeps these apart, and from
    // both the case where the write was acknowledged and only the reading back failed.
    const bool refused = dynamic_cast<const Refusal*>(&failure) != nullptr;
    done.status = failure.Status();
    // The failure goes in front of the earlier writes' lines, because FirstLine takes the first
    // line of a result for the summary and the error.
    done.text = std::string(failure.what()) + "\n" + done.text + WriteText(write) +
                (acknowledged ? " written (acknowledged), not read back\n"
                 : refused    ? " refused by the driver (not written)\n"
                              : " sent without an acknowledgement: the driver may hold it\n");
    done.json["written"] = writes;
    done.json["error"] = Json(failure.what());
    // Describing the driver may need the very line that just failed. A second Failure here must
    // not replace the first or lose the list of writes done, so the JSON falls back on the
    // options.
    try {
        AddDriver(done.json, link);
    } catch (const Failure&) {
        Merge(done.json, UnreadDriverJson(options));
    }
    return done;
}

}  // namespace

// --dry-run opens no port and sends nothing: it says what would be written.
Result Set(const Options& options, Trace* trace) {
    // A null link marks the dry run for the rest of the method; each use of the link below is
    // guarded by it.
    const auto link = options.dryRun ? nullptr : OpenLink(options, trace);
    Result result;
    QJsonArray writes;
    if (link) WarnWhenLinkGuardOff(*link, options.writes);
    for (const RegisterWrite& write : options.writes) {
        // Turns true only once Send has returned, which tells the handler whether the write itself
        // failed or only the reading back after it.
        bool acknowledged = false;
        std::vector<uint16_t> held;
        try {
            if (link) Send(*link, write);
            acknowledged = true;
            // Read back at once, so that what is reported is what the driver holds.
            if (link) held = ReadBack(*link, write);
        } catch (const Failure& failure) {
            if (writes.isEmpty() && !acknowledged) throw;  // nothing taken: the failure alone says it
            // The link is not null here, since in a dry run nothing in the try block can throw a
            // Failure. Returning leaves the remaining writes unsent, as they were to be made in
            // order.
            return StoppedAt(std::move(result), writes, write, acknowledged, failure, *link, options);
        }
        QJsonArray values;
        for (const uint16_t value : write.values) values.append(value);
        // "value" is the first word alone; for a write of several registers "values" has them all.
        QJsonObject json{{"register", write.address}, {"name", Json(write.name)}, {"value", write.values[0]},
                         {"values", values}};
        if (!link) {
            result.text += WriteText(write) + " would be written\n";
            writes.append(json);
            continue;
        }
        QJsonArray heldJson;
        for (const uint16_t word : held) heldJson.append(word);
        // Null says the register could not be read back, which is different from a reading that
        // did not match.
        json["read_back"] = held.empty() ? QJsonValue() : QJsonValue(heldJson);
        if (held.empty()) {
            result.text += WriteText(write) + " written (not read back: " + WhyNotReadBack(write) + ")\n";
        } else if (held == write.values) {
            result.text += WriteText(write) + " written and read back\n";
        } else {
            // A mismatch does not stop the run: the later writes are still sent, and no later
            // match sets the status back to Ok.
            result.text += WriteText(write) + " written, but the driver holds " + Words(held) + "\n";
            result.status = ExitStatus::Differs;
        }
        writes.append(json);
    }
    // The key differs in a dry run so that a script cannot take planned writes for ones that were
    // made.
    result.json[link ? "written" : "would_write"] = writes;
    if (!link) result.json["dry_run"] = true;
    if (link)
        AddDriver(result.json, *link);
    else
        Merge(result.json, UnreadDriverJson(options));
    return result;
}

}  // namespace veltro9::cli

namespace veltro9::cli {
namespace {

// A good reply within the retries: a spoiled one on a noisy line does not make the driver absent.
bool AnswersAt(DriverLink& link, uint8_t address, int retries) {
    // Leaves the link set to `address`, so the caller must choose the address again before its
    // next request. With retries at 2 the loop makes up to three probes, stopping at the first
    // good reply.
    link.ChangeAddress(address);
    for (int attempt = 0; attempt <= retries; ++attempt)
        if (link.Probe(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count)) return true;
    return false;
}

// A write to an address two drivers share moves both: one good reply, with the retries, and
// nothing after it, or nothing is written.
void RefuseUnlessOneDriverAt(DriverLink& link, uint8_t from) {
    link.ChangeAddress(from);
    const std::string at = "address " + std::to_string(from);
    try {
        link.Read(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count);
    } catch (const Failure& failure) {
        // Silence keeps its status but gains the words that nothing was moved. A spoiled reply
        // becomes a Usage error, as two drivers talking over each other look like noise; other
        // failures, a lost port for one, pass unchanged.
        if (failure.Status() == ExitStatus::NoAnswer)
            throw Failure(ExitStatus::NoAnswer, "no driver answers at " + at + " (" + failure.what() + "): nothing was moved");
        if (failure.Status() != ExitStatus::BadReply) throw;
        throw Failure(ExitStatus::Usage, std::string(failure.what()) + ": two drivers answering at once at " + at +
                                             ", or noise; nothing was written");
    }
    // Has to follow the good read directly, as it listens for what a slower second driver sends
    // after the first reply. The longer of the two allowances is used so that the wait covers
    // both.
    const std::string followed = link.WhatFollowed(std::max(kAnswerAllowanceMs, ScanAllowanceMs(link.Line())));
    if (!followed.empty())
        throw Failure(ExitStatus::Usage, "two drivers answer at " + at + " (" + followed +
                                             "); a new address would move both: nothing was written");
}

}  // namespace

// The new address is refused when anything answers there: two drivers at one address could then
// be told apart by nothing. The acknowledgement may be lost as the driver moves (it answers from
// the old address); whether it now answers at the new one decides.
Result Readdress(const Options& options, Trace* trace) {
    const uint8_t from = options.readdressFrom;
    const uint8_t to = options.readdressTo;
    const auto link = OpenLink(options, trace);
    // The source is checked before the target, so a missing driver is reported as such even when
    // the new address is also taken.
    RefuseUnlessOneDriverAt(*link, from);
    if (link->AddressTaken(to))
        throw Failure(ExitStatus::Usage, "address " + std::to_string(to) + " is taken by a driver that answers there; " +
                                             "nothing was written");
    // The target's check concerned another address, and the write below must go to the driver
    // still at `from`.
    link->ChangeAddress(from);
    const RegisterRow* addressKey = FindRegisterByKey("device_add");
    // The register is found by its key, so the register table must hold device_add. WriteSingle
    // sends the word the image holds, which is why the new address is put there first.
    link->Image().Set(addressKey->address, to);
    bool acknowledged = true;
    try {
        // Refusal is a kind of Failure, so its handler must stand first. A refused write moved
        // nothing and a port error leaves no way to probe, so both end the command; other failures
        // only mean the acknowledgement is missing.
        link->WriteSingle(addressKey->address);
    } catch (const Refusal&) {
        throw;
    } catch (const Failure& failure) {
        if (failure.Status() == ExitStatus::PortError) throw;
        acknowledged = false;
    }
    // Both addresses are probed whatever the acknowledgement said, since the two answers together
    // pick the outcome below.
    const bool atNew = AnswersAt(*link, to, options.retries);
    const bool atOld = link->AddressTaken(from);
    Result result;
    result.json = {{"from", from}, {"to", to}, {"acknowledged", acknowledged}, {"answers_at_new", atNew},
                   {"answers_at_old", atOld}};
    // Points the link at the address where the driver is expected now, so that DriverJson
    // describes the moved driver. If the new one is silent, the old address is the better guess.
    link->ChangeAddress(atNew ? to : from);
    AddDriver(result.json, *link);
    const std::string moved = "the driver at address " + std::to_string(from);
    // Moving 1 to 7: silence at both without an acknowledgement means no driver was moved; silence
    // at 7 in any other case is reported as no answer there; replies at both mean two drivers
    // shared 1; a reply at 7 alone is success, even if the acknowledgement was lost.
    if (!atNew && !atOld && !acknowledged) {
        result.status = ExitStatus::NoAnswer;
        result.text = "no driver answers at address " + std::to_string(from) + " (nor at " + std::to_string(to) +
                      "): nothing was moved\n";
    } else if (!atNew) {
        result.status = ExitStatus::NoAnswer;
        result.text = moved + " does not answer at " + std::to_string(to) +
                      (acknowledged ? " though it acknowledged the write" : " (the write was not acknowledged)") + "\n";
    } else if (atOld) {
        result.status = ExitStatus::Differs;
        result.text = moved + " answers at " + std::to_string(to) + ", but a driver still answers at " +
                      std::to_string(from) + ": two were at " + std::to_string(from) + "\n";
    } else {
        result.text = moved + " now answers at " + std::to_string(to) + " and no longer at " + std::to_string(from) +
                      (acknowledged ? "" : " (its acknowledgement was lost)") + "\n";
    }
    return result;
}

}  // namespace veltro9::cli
