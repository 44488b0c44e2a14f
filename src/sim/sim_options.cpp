/*
 * Turns the command line into a SimOptions and builds the help text. ParseOptions looks up each
 * word in kRules, takes the next word too when the option wants an argument, and hands it to the
 * rule, which checks it and stores the result. Text carries the outcome throughout: an empty
 * string means success, other text says what was expected, and the first failure ends the parse.
 * HelpText reads the option tables instead of the rules, so a rule alone does not make an option
 * appear in the help.
 */
#include "sim_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fault_options.h"

namespace veltro9::sim {

namespace {

bool ParseLong(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: 16, 0x10 and 020 all give sixteen.
    const long value = std::strtol(text, &end, 0);
    // This refuses text without a number, a tail as in 12x, and overflow, for which errno had to
    // be cleared since strtol never resets it. The output is written only after these checks, so a
    // refused value leaves the old one.
    if (end == text || *end != '\0' || errno == ERANGE || value < min || value > max) return false;
    out = value;
    return true;
}

bool ParseDouble(const char* text, double min, double max, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also reads nan, which would pass both range tests because each comparison with it is
    // false; isfinite stops it.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < min || value > max)
        return false;
    out = value;
    return true;
}

std::string SetDouble(const char* text, double min, double max, double& field) {
    return ParseDouble(text, min, max, field) ? std::string()
                                              : "a number from " + std::to_string(min).substr(0, 6) + " to " +
                                                    std::to_string(max).substr(0, 6);
}

std::string WholeNumber(long min, long max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// Each parser returns "" or what the argument should have been.
template <typename Field>
std::string SetLong(const char* text, long min, long max, Field& field) {
    long value = 0;
    if (!ParseLong(text, min, max, value)) return WholeNumber(min, max);
    // The cast checks nothing, so min and max must fit Field, as 0 to 65535 does for a uint16_t.
    field = static_cast<Field>(value);
    return "";
}

// A decimal quantity kept in hundredths.
std::string SetHundredths(const char* text, double max, uint16_t& field) {
    double value = 0;
    if (!ParseDouble(text, 0.0, max, value)) return "a number from 0 to " + std::to_string(max).substr(0, 6);
    // Rounded, not cut: 0.29 * 100 comes out just under 29 in binary and would be stored as 28.
    // The caller's max must be at most 655.35, which becomes 65535.
    field = static_cast<uint16_t>(std::lround(value * 100.0));
    return "";
}

std::string SetFirmware(const char* text, uint16_t& field) {
    double version = 0;
    if (!ParseDouble(text, 0.0, 255.99, version)) return "a version such as 1.02 (0 to 255.99)";
    const long hundredths = std::lround(version * 100.0);
    // The whole part goes into the high byte and the hundredths into the low one: 1.02 gives 102,
    // then 1 << 8 | 2, or 0x0102. A version of 1.2 counts as 1.20 and gives 0x0114.
    field = static_cast<uint16_t>((hundredths / 100) << 8 | hundredths % 100);
    return "";
}

std::string SetException(const char* text, AnswerOverrides& overrides) {
    const char* colon = std::strchr(text, ':');
    long function = 0, code = 0;
    // ParseLong wants its text to end right after the number, so the part before the colon is
    // copied out first.
    const std::string head(text, colon ? static_cast<size_t>(colon - text) : std::strlen(text));
    if (!colon || !ParseLong(head.c_str(), 1, 127, function) || !ParseLong(colon + 1, 1, 255, code))
        return "FN:CODE, a function code 1-127 and an exception code 1-255, such as 3:4";
    overrides.exceptionFunction = static_cast<int>(function);
    overrides.exceptionCode = static_cast<uint8_t>(code);
    return "";
}

// "1,2,17": each a driver on the line; one address alone is the single driver it always was.
std::string SetAddresses(const char* text, SimOptions& options) {
    options.addresses.clear();
    const std::string list = text;
    size_t start = 0;
    // The test is <= so that an empty item at the end is still parsed and refused: after the comma
    // of "1," start equals the size, 2. After the last real item start is one past the size and
    // the loop ends.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        uint16_t address = 0;
        if (!SetLong(list.substr(start, comma - start).c_str(), 1, 247, address).empty())
            return "addresses from 1 to 247, one or a list such as 1,2,17";
        options.addresses.push_back(address);
        start = comma + 1;
    }
    options.identity.address = options.addresses.front();
    // The list thus ends up empty or with at least two entries, while identity.address holds the
    // first address either way. Duplicates are kept, so 5,5 leaves two entries.
    if (options.addresses.size() == 1) options.addresses.clear();
    return "";
}

// Ties an option to the code that stores it. The function is a plain pointer, so the lambdas in
// the table cannot capture anything.
struct OptionRule {
    const OptionInfo& info;
    std::string (*apply)(SimOptions& o, const char* argument);
};

constexpr long kMaxDelayMs = 60000;
constexpr long kMaxFloodSeconds = 600;

// Flags set their field and give back an empty string through the comma operator, as they cannot
// fail. A value given twice is stored twice, so the last one wins.
const OptionRule kRules[] = {
    {kOptAddress, [](SimOptions& o, const char* a) { return SetAddresses(a, o); }},
    {kOptInTurn, [](SimOptions& o, const char*) { return o.inTurn = true, std::string(); }},
    {kOptDeviceId, [](SimOptions& o, const char* a) { return SetLong(a, 0, 65535, o.identity.deviceId); }},
    {kOptFirmware, [](SimOptions& o, const char* a) { return SetFirmware(a, o.identity.firmware); }},
    {kOptMaxCurrent, [](SimOptions& o, const char* a) { return SetHundredths(a, 655.35, o.identity.maxCurrent); }},
    {kOptSupplyVoltage,
     [](SimOptions& o, const char* a) {
         return ParseDouble(a, 0, 1000, o.environment.supplyVolts) ? std::string() : "a number from 0 to 1000";
     }},
    {kOptAmbient,
     [](SimOptions& o, const char* a) {
         return ParseDouble(a, -40, 150, o.environment.ambientCelsius) ? std::string() : "a number from -40 to 150";
     }},
    {kOptBlockedRotor, [](SimOptions& o, const char*) { return o.environment.blockedRotor = true, std::string(); }},
    {kOptInertia, [](SimOptions& o, const char* a) { return SetDouble(a, 1e-5, 100, o.mechanics.inertia); }},
    {kOptFriction, [](SimOptions& o, const char* a) { return SetDouble(a, 0, 10, o.mechanics.friction); }},
    {kOptLoad, [](SimOptions& o, const char* a) { return SetDouble(a, 0, 1000, o.mechanics.load); }},
    {kOptSpeedNoise, [](SimOptions& o, const char* a) { return SetDouble(a, 0, 1000, o.mechanics.speedNoiseRpm); }},
    {kOptTruth,
     [](SimOptions& o, const char* a) { return *a ? (o.truthFile = a, std::string()) : "a file name"; }},
    {kOptState,
     [](SimOptions& o, const char* a) { return *a ? (o.stateFile = a, std::string()) : "a file name"; }},
    {kOptTimeScale,
     [](SimOptions& o, const char* a) {
         return ParseDouble(a, 0.001, 10000, o.timeScale) ? std::string() : "a factor from 0.001 to 10000";
     }},
    {kOptLineCheck, [](SimOptions& o, const char*) { return o.lineCheck = true, std::string(); }},
    {kOptLink, [](SimOptions& o, const char* a) { return *a ? (o.link = a, std::string()) : "a path"; }},
    {kOptTcp, [](SimOptions& o, const char* a) { return SetLong(a, 0, 65535, o.tcpPort); }},
    {kOptGapCheck, [](SimOptions& o, const char*) { return o.gapCheck = true, std::string(); }},
    {kOptVerbose, [](SimOptions& o, const char*) { return o.verbose = true, std::string(); }},
    {kOptHelp, [](SimOptions& o, const char*) { return o.help = true, std::string(); }},
    {kOptVersion, [](SimOptions& o, const char*) { return o.version = true, std::string(); }},
    {kFaultDelay, [](SimOptions& o, const char* a) { return SetLong(a, 0, kMaxDelayMs, o.faults.delayMs); }},
    {kFaultSilent, [](SimOptions& o, const char*) { return o.faults.silent = true, std::string(); }},
    {kFaultDrop, [](SimOptions& o, const char* a) { return SetLong(a, 0, 100, o.faults.dropPercent); }},
    {kFaultCorruptCrc, [](SimOptions& o, const char* a) { return SetLong(a, 0, 100, o.faults.corruptCrcPercent); }},
    {kFaultWrongAddress, [](SimOptions& o, const char* a) { return SetLong(a, 0, 255, o.overrides.replyAddress); }},
    {kFaultSplit, [](SimOptions& o, const char* a) { return SetLong(a, 1, 256, o.faults.splitBytes); }},
    {kFaultSplitGap, [](SimOptions& o, const char* a) { return SetLong(a, 0, kMaxDelayMs, o.faults.splitGapMs); }},
    {kFaultNoise, [](SimOptions& o, const char* a) { return SetLong(a, 1, 256, o.faults.noiseBytes); }},
    {kFaultException, [](SimOptions& o, const char* a) { return SetException(a, o.overrides); }},
    {kFaultWireTime, [](SimOptions& o, const char*) { return o.faults.wireTime = true, std::string(); }},
    {kFaultWrongByteCount,
     [](SimOptions& o, const char* a) { return SetLong(a, 0, 100, o.faults.wrongByteCountPercent); }},
    {kFaultHalfFrame, [](SimOptions& o, const char* a) { return SetLong(a, 0, 100, o.faults.halfFramePercent); }},
    {kFaultFlood, [](SimOptions& o, const char* a) { return SetLong(a, 1, kMaxFloodSeconds, o.faults.floodSeconds); }},
    {kFaultEcho, [](SimOptions& o, const char*) { return o.faults.echo = true, std::string(); }},
    {kFaultUsbLatency, [](SimOptions& o, const char* a) { return SetLong(a, 1, 255, o.faults.usbLatencyMs); }},
};

// The whole word must match, so a form such as --tcp=502 is not recognised; null means no rule has
// that name.
const OptionRule* FindRule(const char* name) {
    for (const auto& rule : kRules)
        if (std::strcmp(rule.info.name, name) == 0) return &rule;
    return nullptr;
}

void AppendOptions(std::string& text, const OptionInfo* begin, const OptionInfo* end) {
    for (const OptionInfo* info = begin; info != end; ++info) {
        std::string head = std::string("  ") + info->name + (*info->argument ? " " : "") + info->argument;
        // Pads the head to 26 columns so the meanings line up; a head of 26 characters or more
        // still gets one space after it.
        head.resize(std::max<size_t>(head.size() + 1, 26), ' ');
        text += head + info->meaning + "\n";
    }
}

}  // namespace

// Parsing starts at index 0, so the caller passes the arguments without the program name. Options
// handled before a failing one stay applied.
std::string ParseOptions(int argc, const char* const* argv, SimOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const OptionRule* rule = FindRule(argv[i]);
        if (!rule) return std::string("unknown option '") + argv[i] + "' (see --help)";
        const bool takesArgument = *rule->info.argument != '\0';
        if (takesArgument && i + 1 >= argc) return std::string(argv[i]) + " needs " + rule->info.argument;
        // The next word is taken whatever it looks like, which lets a negative number such as -10
        // through, but also makes an option name the argument when the real one was left out.
        const char* argument = takesArgument ? argv[++i] : "";
        const std::string wanted = rule->apply(options, argument);
        if (!wanted.empty())
            return std::string(rule->info.name) + ": '" + argument + "' is not valid; expected " + wanted;
    }
    return "";
}

std::string HelpText() {
    std::string text =
        "Usage: veltro9-sim [OPTION]...\n"
        "A simulated VELTRO-9 motor driver: a Modbus RTU slave on a pseudo-terminal. The first line\n"
        "of output is the device to open; SIGINT or SIGTERM stops it.\n\nDriver:\n";
    AppendOptions(text, std::begin(kDriverOptions), std::end(kDriverOptions));
    text += "\nFaults injected into the replies:\n";
    AppendOptions(text, std::begin(kFaultOptions), std::end(kFaultOptions));
    return text;
}

}  // namespace veltro9::sim
