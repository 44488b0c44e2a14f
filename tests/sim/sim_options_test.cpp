/*
 * Checks that command-line options end up in the right SimOptions fields and that bad ones are
 * refused with a useful message. ParseOptions fills the struct it is given and returns an error
 * text, which is empty on success. One test passes a long valid command line and compares the
 * fields, a table covers refusals, and the last test holds the help text against the option
 * tables.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "fault_options.h"

namespace veltro9::sim {
namespace {

// The list holds no program name: its first element is already an option, and ParseOptions must
// read from index 0.
std::string Parse(std::vector<const char*> args, SimOptions& options) {
    return ParseOptions(static_cast<int>(args.size()), args.data(), options);
}

TEST(SimOptions, TakesEveryOptionIntoItsSetting) {
    SimOptions o;
    // This has to be an ASSERT: after a refusal the fields below could still hold defaults, and
    // their failures would hide the real message.
    ASSERT_EQ(Parse({"--address", "5", "--device-id", "0x10", "--firmware", "2.5", "--max-current", "12.34",
                     "--supply-voltage", "48", "--ambient", "-5", "--blocked-rotor", "--state", "s.txt",
                     "--link", "/tmp/v9-link", "--time-scale", "20", "--verbose", "--delay", "100", "--silent", "--drop", "50",
                     "--corrupt-crc", "25", "--wrong-address", "7", "--split", "3", "--split-gap", "40",
                     "--noise", "6", "--exception", "3:4", "--wire-time", "--wrong-byte-count", "20",
                     "--half-frame", "10", "--flood", "30", "--inertia", "0.02", "--friction", "0.001",
                     "--load", "0.5", "--speed-noise", "3", "--truth", "t.csv"},
                    o),
              "");
    EXPECT_EQ(o.identity.address, 5);
    EXPECT_EQ(o.identity.deviceId, 16);
    // "2.5" means 2.50, not 2.05: the 50 hundredths are 0x32 in the low byte, below 0x02 for the
    // whole part.
    EXPECT_EQ(o.identity.firmware, 0x0232) << "2.50: whole part high, hundredths low";
    // Kept in hundredths of an ampere, so 12.34 becomes 1234.
    EXPECT_EQ(o.identity.maxCurrent, 1234);
    EXPECT_EQ(o.environment.supplyVolts, 48.0);
    // A leading minus must be read as part of the value here, not as the start of another option.
    EXPECT_EQ(o.environment.ambientCelsius, -5.0);
    EXPECT_TRUE(o.environment.blockedRotor);
    EXPECT_EQ(o.stateFile, "s.txt");
    EXPECT_EQ(o.link, "/tmp/v9-link");
    EXPECT_EQ(o.timeScale, 20.0);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.faults.delayMs, 100);
    EXPECT_TRUE(o.faults.silent);
    EXPECT_EQ(o.faults.dropPercent, 50);
    EXPECT_EQ(o.faults.corruptCrcPercent, 25);
    EXPECT_EQ(o.overrides.replyAddress, 7);
    EXPECT_EQ(o.faults.splitBytes, 3);
    EXPECT_EQ(o.faults.splitGapMs, 40);
    EXPECT_EQ(o.faults.noiseBytes, 6);
    EXPECT_EQ(o.overrides.exceptionFunction, 3);
    EXPECT_EQ(o.overrides.exceptionCode, 4);
    EXPECT_TRUE(o.faults.wireTime);
    EXPECT_EQ(o.faults.wrongByteCountPercent, 20);
    EXPECT_EQ(o.faults.halfFramePercent, 10);
    EXPECT_EQ(o.faults.floodSeconds, 30);
    EXPECT_EQ(o.mechanics.inertia, 0.02);
    EXPECT_EQ(o.mechanics.friction, 0.001);
    EXPECT_EQ(o.mechanics.load, 0.5);
    EXPECT_EQ(o.mechanics.speedNoiseRpm, 3.0);
    EXPECT_EQ(o.truthFile, "t.csv");
}

struct BadCase {
    const char* name;
    std::vector<const char*> args;
    const char* messageNames;  // the message must contain this
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadOptions : public testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithAMessageNamingThem) {
    SimOptions options;
    const std::string message = Parse(GetParam().args, options);
    // Looks for a part of the message, so the wording around it may change. An empty result,
    // meaning the options were accepted, fails here too.
    EXPECT_NE(message.find(GetParam().messageNames), std::string::npos) << message;
}

// Numeric cases sit just outside their limits, such as 101 percent, address 0 or port 65536. "1x"
// shows that a number followed by other text is refused as a whole, not cut to 1.
const BadCase kBadCases[] = {
    {"Unknown", {"--fast"}, "unknown option '--fast'"},
    {"MissingArgument", {"--delay"}, "--delay needs MS"},
    {"NotANumber", {"--delay", "soon"}, "--delay: 'soon' is not valid"},
    {"TrailingText", {"--address", "1x"}, "--address: '1x'"},
    {"AddressZero", {"--address", "0"}, "from 1 to 247"},
    {"PercentOver100", {"--drop", "101"}, "from 0 to 100"},
    {"NegativeTimeScale", {"--time-scale", "-1"}, "--time-scale"},
    {"ExceptionWithoutCode", {"--exception", "3"}, "FN:CODE"},
    {"ExceptionCodeZero", {"--exception", "3:0"}, "FN:CODE"},
    {"EmptyStateFile", {"--state", ""}, "a file name"},
    {"EmptyLink", {"--link", ""}, "a path"},
    {"FloodOfNoTime", {"--flood", "0"}, "from 1 to 600"},
    {"NoInertia", {"--inertia", "0"}, "--inertia: '0' is not valid"},
    {"NegativeLoad", {"--load", "-1"}, "--load: '-1'"},
    {"EmptyTruthFile", {"--truth", ""}, "a file name"},
    {"TcpPortBeyondRange", {"--tcp", "65536"}, "from 0 to 65535"},
};
INSTANTIATE_TEST_SUITE_P(Table, BadOptions, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(SimOptions, HelpListsEveryOption) {
    const std::string help = HelpText();
    // Walks the option tables themselves, so an option added to either one without appearing in
    // the help text fails here by name.
    for (const auto& option : kDriverOptions) EXPECT_NE(help.find(option.name), std::string::npos) << option.name;
    for (const auto& option : kFaultOptions) EXPECT_NE(help.find(option.name), std::string::npos) << option.name;
}

}  // namespace
}  // namespace veltro9::sim
