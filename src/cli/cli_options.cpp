/*
 * Turns the command line into an Options value, or throws a Failure with the usage status and a
 * message for the operator. ParseCommandLine drives it: the command and its arguments are read
 * first, then options the command does not take are refused, and only then are option values
 * converted. Tables of options, gain names and line mode aliases feed both the parsing and the
 * help text. Values for registers are checked here as well, so a refused `set` never gets as far
 * as opening a port. The last functions describe a serial line and work out how long bytes take on
 * it.
 */
#include "cli_options.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <tuple>

#include "backup/backup_file.h"
#include "link/network_address.h"
#include "command_table.h"
#include "device/encodings.h"
#include "device/register_map.h"
#include "exit_status.h"
#include "link/line_codes.h"
#include "util/conversions.h"

namespace veltro9::cli {
namespace {

// --parity's other name for each line mode, in the table's order; the first is its format (8N1 ...).
constexpr const char* kLineModeAliases[] = {"none", "even", "odd", "none2"};
// ParseLineMode uses one index for both tables, so a line mode added without an alias must not
// compile.
static_assert(std::size(kLineModeAliases) == std::size(kLineModes), "one alias a line mode");

// Marked as not returning, so that parsers with a result can end in this call without a return
// statement after it.
[[noreturn]] void Usage(const std::string& message) { throw Failure(ExitStatus::Usage, message); }


std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Takes decimal or 0x notation, so "0x28" is 40, and both bounds are inclusive. Text that is no
// number and a number out of range both give an empty result; a caller that wants to tell them
// apart has to parse again, as ParseRegister does.
std::optional<long> WholeNumber(const std::string& text, long min, long max) {
    const std::optional<int32_t> value = ParseInt32(text, HexPrefix::Accepted);
    if (!value || *value < min || *value > max) return std::nullopt;
    return *value;
}

// `option` is the long name without dashes; it only serves the message, which also states the
// range.
long NumberOption(const std::string& option, const std::string& text, long min, long max) {
    const auto value = WholeNumber(text, min, max);
    if (!value)
        Usage("--" + option + ": " + Quoted(text) + " is not a whole number from " + std::to_string(min) + " to " +
              std::to_string(max));
    return *value;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // The comparison includes the end of the text, so that an empty last item is kept: "1," gives
    // "1" and "", and an empty text gives one empty item. Callers can then refuse the gap instead
    // of passing over it.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        items.emplace_back(TrimBlanks(std::string_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

// Compared as text, not as a number, so "09600" or "0x2580" is refused; the rates accepted are
// those of the baud code table.
int32_t ParseBaud(const std::string& text) {
    for (const BaudCodeRow& row : kBaudCodes)
        if (text == std::to_string(row.baud)) return row.baud;
    Usage("--baud: " + Quoted(text) + " is not one of 9600, 19200, 38400, 57600, 115200");
}

int32_t ParseLineMode(const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    // Either name of a row will do, in any case: "8e1", "8E1" and "even" all give the line mode of
    // the same row.
    for (size_t i = 0; i < std::size(kLineModes); ++i)
        if (wanted.compare(QString::fromStdString(LineFormatName(kLineModes[i].format)), Qt::CaseInsensitive) == 0 ||
            wanted.compare(QLatin1String(kLineModeAliases[i]), Qt::CaseInsensitive) == 0)
            return kLineModes[i].lineMode;
    Usage("--parity: " + Quoted(text) + " is not one of 8N1 (none), 8E1 (even), 8O1 (odd), 8N2 (none2)");
}

// "all" or a comma-separated list.
template <typename Parse, typename Row, size_t N>
std::vector<int32_t> ParseChoices(const std::string& text, Parse parse, const Row (&all)[N], int32_t Row::*field) {
    std::vector<int32_t> values;
    // "all" takes the table's values in the table's order. A list keeps the order and the
    // repetitions it was given, and `parse` throws at the first bad item, an empty one included.
    if (text == "all") {
        for (const Row& row : all) values.push_back(row.*field);
        return values;
    }
    for (const std::string& item : SplitList(text)) values.push_back(parse(item));
    return values;
}

// "N" or "FIRST-LAST".
std::pair<uint8_t, uint8_t> ParseAddressRange(const std::string& text) {
    // The search starts at the second character, so a leading minus is not taken for the dash of a
    // range: "-5" stays one piece and fails as a number. "7" gives the pair 7 and 7, "5-9" gives 5
    // and 9.
    const size_t dash = text.find('-', 1);
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    const auto a = WholeNumber(first, 1, 247);
    const auto b = WholeNumber(last, 1, 247);
    if (!a || !b || *a > *b)
        Usage("--address: " + Quoted(text) + " is not an address from 1 to 247 nor a range such as 5-9");
    return {uint8_t(*a), uint8_t(*b)};
}

// "1,3,5-9": every address once, ascending.
std::vector<uint8_t> ParseAddressList(const std::string& text) {
    // One flag for each address from 0 to 247, so the address itself is the index. Overlaps fall
    // together and the order typed is lost: "5-7,6,2" gives 2, 5, 6, 7. Each item sets at least
    // one flag or throws, so the result is not empty, which ReadLineOptions relies on when it
    // takes the first address.
    std::vector<bool> chosen(248, false);
    for (const std::string& item : SplitList(text)) {
        if (item.empty()) Usage("--address: " + Quoted(text) + " has an empty item");
        const auto [first, last] = ParseAddressRange(item);
        for (int address = first; address <= last; ++address) chosen[size_t(address)] = true;
    }
    std::vector<uint8_t> addresses;
    for (int address = 1; address <= 247; ++address)
        if (chosen[size_t(address)]) addresses.push_back(uint8_t(address));
    return addresses;
}

// The result answers whether the language is English. Unlike the locale, an unknown name is
// refused here.
bool ParseLanguage(const std::string& text) {
    if (text == "en") return true;
    if (text == "zh") return false;
    Usage("--lang: " + Quoted(text) + " is not zh or en");
}

// The locale's language as the C library takes it: Chinese for zh_*, else English.
bool LocaleIsEnglish() {
    // The first of the three that is set and not empty decides, even if a later one says
    // otherwise. "zh_CN.UTF-8" begins with "zh" and gives false; with none of them set the answer
    // is English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return std::strncmp(value, "zh", 2) != 0;
    return true;
}

// A register by number (decimal or 0x) or by its key in the register map.
uint16_t ParseRegister(const std::string& text) {
    if (const auto number = WholeNumber(text, 0, kHighestRegister)) return uint16_t(*number);
    if (const RegisterRow* row = FindRegisterByKey(text.c_str())) return row->address;
    // Reached when the text is neither a register in range nor a key. Parsing it once more only
    // chooses the message: out of range for a number, unknown name for anything else.
    if (ParseInt32(text, HexPrefix::Accepted))
        Usage("register " + Quoted(text) + " is out of range 0-" + std::to_string(kHighestRegister));
    Usage("register " + Quoted(text) + " is neither a number nor a key of the register map");
}

// "phase": the phase sequence's three registers as one.
bool IsPhaseName(const std::string& text) {
    return QString::fromStdString(text).compare(QLatin1String("phase"), Qt::CaseInsensitive) == 0;
}

void ParseReadRange(const std::string& text, Options& options) {
    if (IsPhaseName(text)) {
        // The phase sequence fills registers 46 to 48, two digits in each.
        options.reads.push_back({46, 3});
        return;
    }
    // Either end may be a number or a key, and a single register is a range of one. "40..43"
    // becomes first 40 and count 4.
    const size_t dots = text.find("..");
    const uint16_t first = ParseRegister(text.substr(0, dots));
    const uint16_t last = dots == std::string::npos ? first : ParseRegister(text.substr(dots + 2));
    if (last < first) Usage("register range " + Quoted(text) + " ends before it starts");
    // The difference is computed as int, so even the full register range does not wrap; the order
    // of the ends was checked just before and keeps the count positive.
    if (last - first + 1 > kMostRegistersRead)
        Usage("register range " + Quoted(text) + " holds more than " + std::to_string(kMostRegistersRead) +
              " registers");
    options.reads.push_back({first, uint16_t(last - first + 1)});
}

// A driver given the broadcast address, or one beyond 247, could never be reached again to undo it.
void RefuseUnreachableAddress(uint16_t address, long value) {
    const RegisterRow* row = FindRegisterByKey("device_add");
    // `value` is the number as typed, before it is cut to 16 bits, so a negative one is caught
    // too. Other registers pass straight through.
    if (!row || row->address != address || (value >= 1 && value <= 247)) return;
    Usage("device_add=" + std::to_string(value) + " would leave the driver unreachable: its address must be 1-247");
}

// The check a restore makes of the same key, so that set writes nothing a backup could not hold.
void RefuseValueTheDriverWouldNotTake(const RegisterRow& row, uint16_t word, const std::string& text) {
    // A phase register has no simple range, since each byte is a digit of its own. One pair is
    // judged by itself here, not against the other two registers.
    if (row.encoding == Encoding::Phase) {
        if (!IsPhasePair(word)) Usage(Quoted(text) + ": a phase register holds two different digits 1-6, one a byte");
        return;
    }
    // `word` is the register's word after any conversion from the form of the backup file, and the
    // message quotes that word beside the text the operator typed.
    const ValueRange allowed = AllowedValues(row);
    if (!allowed.Holds(word))
        Usage(Quoted(text) + ": " + row.key + " takes " + std::to_string(allowed.min) + " to " +
              std::to_string(allowed.max) + ", not " + std::to_string(word));
}

// "3,1,2,6,5,4" as the motor page takes it, into the driver's three registers; the digits those
// a backup file and a restore take.
std::vector<uint16_t> ParsePhaseText(const std::string& text) {
    const PhaseDigits phase = ReadPhaseText(QString::fromStdString(text).toStdU32String(), kBackupPhase.lowestDigit);
    if (phase.verdict != PhaseDigits::Verdict::Valid)
        Usage("phase: " + Quoted(text) + " is not six different digits 1-6 written as 1,2,3,4,5,6");
    std::vector<uint16_t> registers;
    // Digits are taken two at a time: 3,1,2,6,5,4 makes the pairs 3 and 1, 2 and 6, 5 and 4 for
    // registers 46, 47 and 48. kDriverPhase decides which digit of a pair goes into the high byte.
    for (size_t pair = 0; pair < 3; ++pair)
        registers.push_back(kDriverPhase.pair(phase.digits[2 * pair], phase.digits[2 * pair + 1]));
    return registers;
}

// "kp=1.5": a gain of the PID page in the page's own unit, written as the page writes it (× 32768,
// truncated) into its pair.
struct GainName {
    // `address` is the first of the gain's two registers, the one with the high word.
    const char* name;
    uint16_t address;
};
// The gains lie next to each other, two registers each, from 74 to 79. ParseGainReads counts on
// that, and on the lowest one standing first, when it reads them in one request.
constexpr GainName kGainNames[] = {{"kp", 74}, {"ki", 76}, {"kd", 78}};

// Ignores case, and returns null for any other name, which callers use as the test for a gain. The
// pointer leads into the constant table and stays valid.
const GainName* FindGainName(const std::string& name) {
    for (const GainName& gain : kGainNames)
        if (QString::fromStdString(name).compare(QLatin1String(gain.name), Qt::CaseInsensitive) == 0) return &gain;
    return nullptr;
}

void ParseGainWrite(const GainName& gain, const std::string& name, const std::string& valueText, Options& options) {
    bool ok = false;
    const double value = QString::fromStdString(valueText).toDouble(&ok);
    // The number parsed here only checks the range; the registers are encoded from the text. Times
    // 32768, the limit of 65536 is 2 to the power of 31, so an accepted gain fits the 32-bit pair.
    // The finite test also refuses "nan" and "inf".
    if (!ok || !std::isfinite(value) || value < 0.0 || value >= 65536.0)
        Usage(name + ": " + Quoted(valueText) + " is not a gain from 0 to 65535.999");
    uint32_t pair = 0;
    try {
        pair = EncodeGain(valueText);
    } catch (const ConversionError&) {
        Usage(name + ": " + Quoted(valueText) + " is not a gain from 0 to 65535.999");
    }
    // High word first. For kp=1.5 the pair is 1.5 × 32768 = 49152, or 0xC000, so register 74 gets
    // 0x0000 and register 75 gets 0xC000.
    options.writes.push_back({gain.address, {uint16_t(pair >> 16), uint16_t(pair & 0xFFFF)}, name});
}

// "get kp ki kd": the gains' registers read in one request, each gain named once.
void ParseGainReads(const std::vector<std::string>& names, Options& options) {
    for (const std::string& name : names) {
        const GainName* gain = FindGainName(name);
        // Once one argument is a gain, every one must be: a register number beside "kp" ends here.
        if (!gain)
            Usage(Quoted(name) + " is not a gain of the PID page (kp, ki, kd); get takes registers and ranges, "
                  "or gain names");
        // Compared by address, not by spelling, so "kp KP" is refused as well. The list keeps the
        // table's spelling of the name.
        for (const Options::GainRead& earlier : options.gainReads)
            if (earlier.address == gain->address) Usage(name + " is named twice");
        options.gainReads.push_back({gain->name, gain->address});
    }
    // The same six registers from 74 are read whichever gains were named; gainReads tells which of
    // them to show.
    options.reads = {{kGainNames[0].address, uint16_t(std::size(kGainNames) * 2)}};
}

// A value given to a key name is what the key holds in the backup file, so that a value copied
// from a backup means the same here (the phase pairs keep their earlier digit high there); a
// value given to a register number is the register's word.
void ParseWrite(const std::string& text, Options& options) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) Usage(Quoted(text) + " is not REG=VALUE");
    const std::string name = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);
    // The phase sequence and the gains fill several registers and have their own notation, so they
    // are taken out before the path below, which handles one register and a whole number.
    if (IsPhaseName(name)) {
        options.writes.push_back({46, ParsePhaseText(valueText), name});
        return;
    }
    if (const GainName* gain = FindGainName(name)) return ParseGainWrite(*gain, name, valueText, options);
    const uint16_t address = ParseRegister(name);
    // The range covers signed and unsigned notation of one word: -1 and 65535 both end up as
    // 0xFFFF.
    const auto value = WholeNumber(valueText, -32768, 65535);
    if (!value) Usage("value " + Quoted(valueText) + " is not a 16-bit number (-32768 to 65535, or 0x0000 to 0xFFFF)");
    // Looks at the value before the cast to 16 bits below.
    RefuseUnreachableAddress(address, *value);
    const RegisterRow* row = FindRegister(address);
    // A name that reads as a number means the register's own word, and only a key name is
    // converted from the form of the backup file. So the same digits can give different words for
    // a phase register, depending on how it was named.
    const bool byKey = !WholeNumber(name, 0, kHighestRegister) && row;
    const uint16_t word = byKey ? RegisterValueOfKey(*row, uint16_t(*value)) : uint16_t(*value);
    // A register that is not in the map has no row, and so no allowed values to compare with.
    if (row) RefuseValueTheDriverWouldNotTake(*row, word, text);
    options.writes.push_back({address, {word}, name});
}

// One row serves the parser, the help text and the check for options of other commands, so an
// option is described in one place.
struct OptionRow {
    const char* names;  // short and long, separated by '|', or only the long one
    const char* valueName;  // "" for a switch
    const char* description;
};

// A new row makes the parser and the help know an option. A command takes it only if its own entry
// in the command table accepts the long name, and its value has an effect only once
// ParseCommandLine reads it.
constexpr OptionRow kOptionRows[] = {
    {"p|port", "NAME", "serial port: a name from 'ports' (ttyUSB0) or a device path; or a gateway: "
                       "rtu+tcp://HOST:PORT (RTU over TCP, ser2net) or tcp://HOST:PORT[/UNIT] (Modbus TCP)"},
    {"b|baud", "RATE", "baud rate 9600, 19200, 38400, 57600 or 115200 (default 9600); scan: a list or 'all'"},
    {"parity", "MODE", "8N1/none, 8E1/even, 8O1/odd or 8N2/none2 (default 8N1); scan: a list or 'all'"},
    {"a|address", "N", "driver address 1-247 (default 1); info, get, set, monitor, backup, diff, restore: a list "
                       "such as 1,3,5-9; "
                       "scan: a range such as 1-247 (the default)"},
    {"timeout", "MS", "wait this long for each reply (default: the frames' wire time + 30 ms; through a gateway "
                      "300 ms + 3 times the median round trip)"},
    {"retries", "N", "send a request again this often when no good reply comes (default 2; scan 0)"},
    {"json", "", "print the result as JSON"},
    {"lang", "LANG", "zh or en: the language of captions, units and list items (default: the locale's)"},
    {"trace", "", "print every frame sent and received, timestamped, in hex and decoded, on stderr"},
    {"log", "FILE", "append every write to FILE as a JSON line: time, port, address, registers, values, "
                    "acknowledged"},
    {"dry-run", "", "restore, set, recover: show what would be written, open no port and send nothing"},
    {"with-link", "", "restore, diff: include the driver's address, line and CAN node id; restore follows the "
                      "driver to its new address and line"},
    {"interval", "MS", "monitor: period from the start of one reading to the next (default 1000; at least what "
                       "one reading takes on the line)"},
    {"csv", "FILE", "monitor: write timestamped CSV rows to FILE ('-' for standard output); step, tune: every "
                    "step's samples, run,kp,ki,kd,time_s,target_rpm,speed_rpm"},
    {"count", "N", "monitor: stop after N readings"},
    {"from", "N", "readdress: the driver's address now; step, tune: the speed in RPM the step starts from (0: "
                  "rest; default: the speed the motor has)"},
    {"to", "M", "readdress: the address it is to have (1-247); step, tune: the target speed in RPM, within the "
                "driver's minimum and maximum speed (tune's default: half the maximum)"},
    {"seconds", "S", "step, tune: how long each step is captured (default: the ramp's time + 2 s; at most 60)"},
    {"yes", "", "step, tune: let the motor turn without asking first"},
    {"style", "STYLE", "tune: smooth, standard (default) or fast, for an overshoot of about 0, 5 or 10 %"},
    {"apply", "", "tune: keep the tuned gains (without it, the gains from before are written back)"},
    {"no-link-guard", "", "step, tune: leave the driver's link-loss stop (comm_stop_time) as it is; by default it "
                          "is 1 s for the test, so that the motor stops if the program dies, and put back after"},
    {"max-failures", "N", "monitor: stop after N failed readings in a row (default: never; a failed reading is a "
                          "row with its reason)"},
};

std::string LongName(const OptionRow& row) {
    const std::string names = row.names;
    // Without a '|' find returns npos, and adding 1 wraps it to 0, so the whole text is the name:
    // "p|port" gives "port" and "json" stays "json".
    return names.substr(names.find('|') + 1);
}

// By its short or long name, as the parser reports it.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : kOptionRows)
        for (const QString& each : QString::fromLatin1(row.names).split(QLatin1Char('|')))
            if (each.toStdString() == name) return &row;
    return nullptr;
}

QCommandLineOption MakeOption(const OptionRow& row) {
    const QStringList names = QString::fromLatin1(row.names).split(QLatin1Char('|'));
    // With a value name the parser demands a value after the option; without one it is a switch.
    return *row.valueName ? QCommandLineOption(names, QString::fromUtf8(row.description), QString::fromLatin1(row.valueName))
                          : QCommandLineOption(names, QString::fromUtf8(row.description));
}

// The padding does not shorten anything, so an option whose head takes 25 characters or more would
// run into its description.
constexpr int kOptionColumn = 25;

// Every option, or only those of one command.
QString OptionsHelp(const CommandRow* command = nullptr) {
    QString text;
    for (const OptionRow& row : kOptionRows) {
        if (command && !command->Accepts(LongName(row))) continue;
        QString head = QStringLiteral("  ");
        // A name of one letter gets one dash, a longer one two. The comma after the last name is
        // chopped off below, so "b|baud" with RATE becomes "  -b, --baud RATE".
        for (const QString& name : QString::fromLatin1(row.names).split(QLatin1Char('|')))
            head += (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name + QStringLiteral(", ");
        head.chop(2);
        if (*row.valueName) head += QLatin1Char(' ') + QLatin1String(row.valueName);
        text += head.leftJustified(kOptionColumn) + QString::fromUtf8(row.description) + QLatin1Char('\n');
    }
    // These two are not in the table, since ParseCommandLine registers them itself, so their lines
    // are added by hand.
    text += QStringLiteral("  -h, --help").leftJustified(kOptionColumn) + QStringLiteral("this text\n");
    text += QStringLiteral("  -v, --version").leftJustified(kOptionColumn) + QStringLiteral("the program's version\n");
    return text;
}

// Empty when the option was not given, and the last value when it was repeated. Where an empty
// value matters, IsSet has to be asked as well.
std::string Value(const QCommandLineParser& parser, const char* name) {
    return parser.value(QLatin1String(name)).toStdString();
}

bool IsSet(const QCommandLineParser& parser, const char* name) { return parser.isSet(QLatin1String(name)); }

// The commands that take one driver after another from an address list.
bool TakesManyDrivers(const std::string& command) {
    return command == "info" || command == "get" || command == "set" || command == "backup" || command == "diff" ||
           command == "restore" || command == "monitor";
}

void ReadLineOptions(const QCommandLineParser& parser, Options& options) {
    const bool scan = options.command == "scan";
    if (IsSet(parser, "baud")) {
        const std::string text = Value(parser, "baud");
        // scan accepts several rates to try, other commands exactly one; the same holds for the
        // line modes below.
        if (scan)
            options.scanBauds = ParseChoices(text, ParseBaud, kBaudCodes, &BaudCodeRow::baud);
        else
            options.line.baud = ParseBaud(text);
    }
    if (IsSet(parser, "parity")) {
        const std::string text = Value(parser, "parity");
        if (scan)
            options.scanLineModes = ParseChoices(text, ParseLineMode, kLineModes, &LineModeRow::lineMode);
        else
            options.line.lineMode = ParseLineMode(text);
    }
    if (scan) {
        // Without a list scan tries just the line already in the options, which is their default
        // here, since scan puts its choices into the lists.
        if (options.scanBauds.empty()) options.scanBauds = {options.line.baud};
        if (options.scanLineModes.empty()) options.scanLineModes = {options.line.lineMode};
    }
    if (IsSet(parser, "address")) {
        options.addressGiven = true;
        const std::string text = Value(parser, "address");
        if (scan) {
            std::tie(options.scanFirst, options.scanLast) = ParseAddressRange(text);
        } else {
            // Commands for a single driver go through the plain number check, so a list such as
            // "1,3" is refused there and not cut down to its first address.
            options.addresses = TakesManyDrivers(options.command)
                                    ? ParseAddressList(text)
                                    : std::vector<uint8_t>{uint8_t(NumberOption("address", text, 1, 247))};
            // The first driver to talk to; the list is ascending, so it is the lowest address.
            options.address = options.addresses.front();
        }
    }
}

// A reading cannot start before the one before it has crossed the line. Through a gateway the
// line's speed is the gateway's, which the command does not know.
void RefuseIntervalShorterThanAReading(const Options& options) {
    if (IsNetworkPort(options.port)) return;
    // A round of an address list reads each driver in turn.
    const int shortest = ReadingWireMs(options.line, kLiveStatusReadBytes) * int(options.addresses.size());
    // `shortest` covers one whole round: with three addresses it is three times the wire time of
    // one reading.
    if (options.intervalMs < shortest)
        Usage("--interval: " + std::to_string(options.intervalMs) + " ms is shorter than one reading takes on the line at " +
              DescribeLine(options.line) + " (" + std::to_string(shortest) + " ms)");
}

void ReadReaddress(const QCommandLineParser& parser, Options& options) {
    if (!IsSet(parser, "from") || !IsSet(parser, "to")) Usage("readdress needs --from N and --to M");
    options.readdressFrom = uint8_t(NumberOption("from", Value(parser, "from"), 1, 247));
    options.readdressTo = uint8_t(NumberOption("to", Value(parser, "to"), 1, 247));
    if (options.readdressFrom == options.readdressTo) Usage("readdress: --from and --to are the same address");
    // The command talks to the driver at its old address, so both the single address and the list
    // are set to it, whatever ReadLineOptions put there before.
    options.address = options.readdressFrom;
    options.addresses = {options.readdressFrom};
}

// Whole RPM only, so "1500.5" is refused, while negative speeds pass. The driver's own speed
// limits are not consulted here.
double SpeedOption(const QCommandLineParser& parser, const char* name) {
    return double(NumberOption(name, Value(parser, name), -1000000, 1000000));
}

// Shared by step and tune. Only step insists on --to; tune may leave the target to its default.
void ReadStepOptions(const QCommandLineParser& parser, Options& options) {
    if (options.command == "step" && !IsSet(parser, "to")) Usage("step needs --to RPM");
    if (IsSet(parser, "to")) {
        options.stepTo = SpeedOption(parser, "to");
        if (options.stepTo == 0.0) Usage("--to 0 is no step: give a speed the motor is to reach");
    }
    // Kept apart from the value because 0 is a real starting speed, namely rest, and cannot also
    // mean that none was given.
    options.stepFromGiven = IsSet(parser, "from");
    if (options.stepFromGiven) options.stepFrom = SpeedOption(parser, "from");
    if (options.stepFromGiven && options.stepFrom == options.stepTo) Usage("--from and --to are the same speed");
    if (IsSet(parser, "seconds")) {
        bool ok = false;
        options.stepSeconds = QString::fromStdString(Value(parser, "seconds")).toDouble(&ok);
        // Written as a negated range so that "nan", which parses as a number, is refused: each
        // comparison with it is false.
        if (!ok || !(options.stepSeconds >= 0.1 && options.stepSeconds <= 60.0))
            Usage("--seconds: " + Quoted(Value(parser, "seconds")) + " is not a time from 0.1 to 60 seconds");
    }
    options.yes = IsSet(parser, "yes");
    options.apply = IsSet(parser, "apply");
    options.linkGuard = !IsSet(parser, "no-link-guard");
    if (IsSet(parser, "style")) {
        options.style = Value(parser, "style");
        if (options.style != "smooth" && options.style != "standard" && options.style != "fast")
            Usage("--style: " + Quoted(options.style) + " is not smooth, standard or fast");
    }
}

// An option meant for another command is refused, not ignored: `backup --dry-run` must not write.
void RefuseForeignOptions(const QCommandLineParser& parser, const CommandRow& command) {
    for (const QString& name : parser.optionNames()) {
        // The parser reports an option the way it was typed, "p" or "port". The table brings both
        // to the long name, the one the command table knows.
        const std::string option = name.toStdString();
        const OptionRow* row = FindOption(option);
        const std::string longName = row ? LongName(*row) : option;
        if (!command.Accepts(longName))
            Usage("--" + longName + " is not an option of '" + command.name + "' (usage: veltro9-cli " +
                  command.synopsis + ")");
    }
}

// Checks the command name and the number of arguments, then turns the arguments of get and set
// into reads and writes. The returned row tells the caller which options the command takes and
// whether it needs a port.
const CommandRow& ReadCommandArguments(Options& options) {
    const CommandRow* row = FindCommand(options.command);
    if (!row) Usage("unknown command " + Quoted(options.command) + " (see --help)");
    const int given = int(options.arguments.size());
    if (given < row->minArguments || given > row->maxArguments)
        Usage(std::string("usage: veltro9-cli ") + row->synopsis);
    if (options.command == "get") {
        // A single gain name switches the whole command to gains, so the order in which gains and
        // registers are mixed does not change the outcome: both are refused.
        const bool byGainName = std::any_of(options.arguments.begin(), options.arguments.end(),
                                            [](const std::string& a) { return FindGainName(a) != nullptr; });
        if (byGainName)
            ParseGainReads(options.arguments, options);
        else
            for (const std::string& argument : options.arguments) ParseReadRange(argument, options);
        // Repeats the first range for callers that want just one. front() needs at least one
        // argument, so the minimum for get in the command table must not drop to zero.
        options.readFirst = options.reads.front().first;
        options.readCount = options.reads.front().count;
    }
    if (options.command == "set")
        for (const std::string& argument : options.arguments) ParseWrite(argument, options);
    return *row;
}

}  // namespace

Options ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Letters after a single dash are short options, and one that takes a value swallows the rest:
    // "-b19200" means --baud 19200.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const OptionRow& row : kOptionRows) parser.addOption(MakeOption(row));
    // No description is given because the help text is written by OptionsHelp, not by the parser.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QString()));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")}, QString()));
    // parse only reports an error, whereas process would print it and end the program; this way it
    // leaves as a Failure with the usage status.
    if (!parser.parse(arguments)) Usage(parser.errorText().toStdString() + " (see --help)");

    Options options;
    options.help = IsSet(parser, "help");
    options.version = IsSet(parser, "version");
    // Handled before the command is checked, so that help and version work without a command,
    // without arguments and without a port.
    if (options.help || options.version) {
        // "backup --help": that command's help.
        if (!parser.positionalArguments().isEmpty()) options.command = parser.positionalArguments().first().toStdString();
        return options;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) Usage("no command given (see --help)");
    options.command = positional.first().toStdString();
    for (qsizetype i = 1; i < positional.size(); ++i) options.arguments.push_back(positional[i].toStdString());
    // The row is needed to judge the options, so the command comes first. Options that do not
    // belong to it are then refused before any of their values is looked at.
    const CommandRow& command = ReadCommandArguments(options);
    RefuseForeignOptions(parser, command);

    options.dryRun = IsSet(parser, "dry-run");
    options.withLink = IsSet(parser, "with-link");
    options.port = Value(parser, "port");
    const bool twoFiles = options.command == "diff" && options.arguments.size() == 2;
    if (twoFiles && (IsSet(parser, "port") || IsSet(parser, "address")))
        Usage("diff FILE FILE compares two files and talks to no driver: it takes no --port or --address");
    // Decides whether a port must be named: commands that need none, dry runs and the comparison
    // of two files do without.
    const bool sendsNothing = !command.needsPort || options.dryRun || twoFiles;
    if (options.port.empty() && !sendsNothing) Usage("no port given: --port NAME (see 'veltro9-cli ports')");
    ReadLineOptions(parser, options);
    // Has to follow ReadLineOptions, which fills the list. The number of different addresses
    // counts, so "3,3" is one driver and does not ask for a folder.
    options.backupIntoFolder = options.command == "backup" && options.addresses.size() > 1;
    if (IsSet(parser, "timeout")) options.timeoutMs = int(NumberOption("timeout", Value(parser, "timeout"), 1, 60000));
    // Set before --retries is read, so that an explicit number still wins for scan.
    if (options.command == "scan") options.retries = 0;
    if (IsSet(parser, "retries")) options.retries = int(NumberOption("retries", Value(parser, "retries"), 0, 20));
    if (IsSet(parser, "interval")) {
        options.intervalMs = int(NumberOption("interval", Value(parser, "interval"), 1, 3600000));
        // Compares with the line, the port and the address list, so these must have been read by
        // now.
        RefuseIntervalShorterThanAReading(options);
    }
    if (IsSet(parser, "max-failures"))
        options.maxFailures = int(NumberOption("max-failures", Value(parser, "max-failures"), 1, 100000000));
    if (IsSet(parser, "count")) options.count = int(NumberOption("count", Value(parser, "count"), 1, 100000000));
    options.csvFile = Value(parser, "csv");
    // After ReadLineOptions on purpose, since it replaces the address set there.
    if (options.command == "readdress") ReadReaddress(parser, options);
    if (options.command == "step" || options.command == "tune") ReadStepOptions(parser, options);
    options.json = IsSet(parser, "json");
    options.english = IsSet(parser, "lang") ? ParseLanguage(Value(parser, "lang")) : LocaleIsEnglish();
    options.trace = IsSet(parser, "trace");
    options.logFile = Value(parser, "log");
    return options;
}

// get's and set's REG by name: every key of the register map with its register, and the gains.
QString KeysHelp() {
    QString text = QStringLiteral("\nKeys (REG by name; phase for the phase sequence; kp, ki, kd for the gains):\n");
    for (const RegisterRow& row : kRegisterMap)
        text += QStringLiteral("  R%1 %2\n").arg(row.address).arg(QString::fromLatin1(row.key));
    return text;
}

QString HelpText(const std::string& command) {
    // An empty or unknown command name falls through to the general help below.
    if (const CommandRow* row = FindCommand(command)) {
        // The texts are inserted by one call with several arguments, which does not search what it
        // has just inserted; a percent sign in a description therefore cannot be mistaken for a
        // place marker.
        return QStringLiteral("Usage: veltro9-cli %1 [OPTION...]\n%2\n\nOptions:\n%3\nExample:\n  %4\n")
                   .arg(QString::fromLatin1(row->synopsis), QString::fromUtf8(row->summary), OptionsHelp(row),
                        QString::fromUtf8(row->example)) +
               (command == "get" || command == "set" ? KeysHelp() : QString());
    }
    QString text = QStringLiteral(
        "Usage: veltro9-cli COMMAND [ARGUMENT...] [OPTION...]\n"
        "The VELTRO-9 motor driver from a terminal: a Modbus RTU master on a serial port.\n\nCommands:\n");
    for (const CommandRow* row = CommandsBegin(); row != CommandsEnd(); ++row)
        text += QStringLiteral("  %1\n      %2\n").arg(QString::fromLatin1(row->synopsis), QString::fromUtf8(row->summary));
    text += QStringLiteral(
        "\nREG is a register number (40, 0x28) or its backup key (rate_current); VALUE is -32768 to 65535\n"
        "or 0x0000 to 0xFFFF. A key's value means what it means in a backup file (phase_1_2 holds its\n"
        "earlier digit in the high byte); a number's value is the register's word. 'phase' is the phase\n"
        "sequence as text: set phase=3,1,2,6,5,4. 'veltro9-cli COMMAND --help' shows a command's own\n"
        "options and an example.\n\nOptions:\n");
    text += OptionsHelp();
    text += QStringLiteral("\nExit status:\n");
    // Taken from the same table that defines the meanings, so the help follows when a status is
    // added.
    for (const ExitStatusRow& row : kExitStatuses)
        text += QStringLiteral("  %1  %2\n").arg(int(row.status)).arg(QString::fromUtf8(row.meaning));
    return text;
}

std::string DescribeLine(const LineSetting& line) {
    const std::optional<LineFormat> format = LineFormatForMode(line.lineMode);
    // Gives for example "9600 8N1"; a line mode without a known format shows as "?" instead of
    // failing, since this text is used in messages.
    return std::to_string(line.baud) + " " + (format ? LineFormatName(*format) : std::string("?"));
}

int ReadingWireMs(const LineSetting& line, size_t bytes) {
    const long bits = long(bytes) * BitsPerCharacter(line.lineMode);
    // Rounds up to whole milliseconds, so the time is not understated. 20 bytes of 10 bits are 200
    // bits, which take 20.8 ms at 9600 baud and give 21. The baud rate must not be zero.
    return int((bits * 1000 + line.baud - 1) / line.baud);
}

int BitsPerCharacter(int32_t lineMode) {
    const std::optional<LineFormat> format = LineFormatForMode(lineMode);
    // An unknown mode counts as 11 bits, the longest of the formats offered (8E1, 8O1 and 8N2; 8N1
    // has 10), so a time worked out from it is rather too long than too short. The qualified name
    // picks the outer namespace's function, not this one.
    return format ? veltro9::BitsPerCharacter(*format) : 11;
}

}  // namespace veltro9::cli
