/*
 * Checks the two text steps from what a user picks or types to a device file: cutting the port
 * name out of a list item, and turning that name into a path. Both are pure string functions, so
 * one row type with an input and an expected text serves both tables.
 */
#include "link/port_name.h"

#include <gtest/gtest.h>

namespace veltro9 {
namespace {

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class PortNameFromItemTest : public testing::TestWithParam<TextCase> {};

TEST_P(PortNameFromItemTest, TakesTheTextUpToTheFirstBlank) {
    EXPECT_EQ(PortNameFromItem(GetParam().input), GetParam().expected);
}

// Blanks in front are skipped before the name is cut: "  ttyUSB1 adapter " gives "ttyUSB1", not an
// empty name. A tab ends the name as a space does.
const TextCase kItems[] = {
    {"ListItem", "ttyUSB0 FT232R USB UART ", "ttyUSB0"},
    {"ItemWithoutDescription", "ttyS0  ", "ttyS0"},
    {"SimulatorItem", "/dev/pts/4 VELTRO-9 模拟驱动器 ", "/dev/pts/4"},
    {"TypedNameWithoutBlank", "COM0", "COM0"},
    {"TypedPath", "/dev/ttyACM1", "/dev/ttyACM1"},
    {"SurroundingBlanksTrimmed", "  ttyUSB1  ", "ttyUSB1"},
    {"LeadingBlanksBeforeItem", "  ttyUSB1 adapter ", "ttyUSB1"},
    {"TabSeparated", "ttyUSB2\tadapter", "ttyUSB2"},
    {"Empty", "", ""},
    {"OnlyBlanks", "   ", ""},
};
INSTANTIATE_TEST_SUITE_P(Items, PortNameFromItemTest, testing::ValuesIn(kItems),
                         [](const auto& info) { return std::string(info.param.name); });

class DevicePathForPortTest : public testing::TestWithParam<TextCase> {};

TEST_P(DevicePathForPortTest, PutsBareNamesUnderDev) {
    EXPECT_EQ(DevicePathForPort(GetParam().input), GetParam().expected);
}

// A slash anywhere marks a path and leaves the text alone, so "pts/4" does not become
// "/dev/pts/4". Empty stays empty rather than turning into "/dev/".
const TextCase kNames[] = {
    {"BareName", "ttyUSB0", "/dev/ttyUSB0"},
    {"WindowsStyleName", "COM0", "/dev/COM0"},
    {"AbsolutePath", "/dev/pts/4", "/dev/pts/4"},
    {"RelativePath", "./link", "./link"},
    {"PathBelowDev", "pts/4", "pts/4"},
    {"Empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Names, DevicePathForPortTest, testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
