/*
 * Checks two decisions about serial ports from plain values, without opening a device: how the
 * ports found are listed for the user, and which port to reopen once a lost device may be back.
 * Both are table driven, so a row holds the complete input and the exact result, and the row's
 * name becomes the test's name. A last listing test hands formatted items to PortNameFromItem,
 * which ties the layout of an item to the code that reads the port name back out of it.
 */
#include "port_discovery.h"

#include <gtest/gtest.h>

#include "link/port_name.h"

namespace veltro9 {
namespace {

// QStringList compares element by element, so `expected` fixes the order of the items and their
// trailing blanks as well as their text.
struct DiscoveryCase {
    const char* name;
    std::vector<PresentPort> ports;
    std::vector<SimAnnouncement> simulators;
    QStringList expected;
};
// googletest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.name; }

class FormatPortItemsTest : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(FormatPortItemsTest, ListsEachPortUnderItsOwnDeviceName) {
    EXPECT_EQ(FormatPortItems(GetParam().ports, GetParam().simulators), GetParam().expected);
}

// Stands before kDiscoveries because that table concatenates it: objects in one source file are
// initialised in the order they are defined.
const QString kSimText = QString::fromUtf8("VELTRO-9 模拟驱动器");

// Numbers in names compare as numbers: ttyUSB2 comes before ttyUSB10, where plain text order would
// reverse them. An item is name, blank, text, blank, so a port with neither description nor
// manufacturer still ends in two blanks.
const DiscoveryCase kDiscoveries[] = {
    {"NoPorts", {}, {}, {}},
    {"WithDescription",
     {{"ttyUSB0", "FT232R USB UART", "FTDI"}},
     {},
     {"ttyUSB0 FT232R USB UART "}},
    {"ManufacturerWhenNoDescription", {{"ttyACM0", "", "Acme"}}, {}, {"ttyACM0 Acme "}},
    {"NeitherDescriptionNorManufacturer", {{"ttyS0", "", ""}}, {}, {"ttyS0  "}},
    {"NamesSharingAPrefixInNumberOrder",
     {{"ttyUSB10", "CH340 serial converter", ""}, {"ttyUSB1", "FT232R USB UART", ""}, {"ttyS0", "16550A", ""},
      {"ttyUSB2", "CP2102", ""}},
     {},
     {"ttyS0 16550A ", "ttyUSB1 FT232R USB UART ", "ttyUSB2 CP2102 ", "ttyUSB10 CH340 serial converter "}},
    {"ComPortsInNumberOrder",
     {{"COM10", "", ""}, {"COM3", "USB-SERIAL CH340", ""}, {"COM1", "", ""}},
     {},
     {"COM1  ", "COM3 USB-SERIAL CH340 ", "COM10  "}},
    {"SimulatorsInOrderAfterPresentPorts",
     {{"ttyS0", "16550A", ""}},
     {{4243, "/dev/pts/12"}, {4242, "/dev/pts/7"}},
     {"ttyS0 16550A ", "/dev/pts/7 " + kSimText + " ", "/dev/pts/12 " + kSimText + " "}},
    {"SimulatorAfterPresentPorts",
     {{"ttyS0", "16550A", ""}},
     {{4242, "/dev/pts/7"}},
     {"ttyS0 16550A ", "/dev/pts/7 " + kSimText + " "}},
};
INSTANTIATE_TEST_SUITE_P(Ports, FormatPortItemsTest, testing::ValuesIn(kDiscoveries),
                         [](const auto& info) { return std::string(info.param.name); });

// The simulator's name contains slashes and its text is not ASCII; neither may disturb finding the
// first blank.
TEST(FormatPortItems, ItemGivesBackItsPortName) {
    const QStringList items =
        FormatPortItems({{"ttyUSB1", "FT232R USB UART", ""}}, {{1, "/dev/pts/3"}});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(PortNameFromItem(items[0].toStdString()), "ttyUSB1");
    EXPECT_EQ(PortNameFromItem(items[1].toStdString()), "/dev/pts/3");
}

// ---- knowing a pulled device again

struct ReturnCase {
    const char* name;
    // Path first, then the serial number, "" for a device that has none.
    DeviceIdentity gone;
    const char* locationNow;  // where the port's path leads now, "" when nowhere
    std::vector<PresentSerial> present;
    std::string reopen;       // "" for none
};
void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.name; }

class FindReturnedDeviceTest : public testing::TestWithParam<ReturnCase> {};

TEST_P(FindReturnedDeviceTest, ReopensOnlyTheSameDevice) {
    const ReturnCase& c = GetParam();
    EXPECT_EQ(FindReturnedDevice(c.gone, QString::fromUtf8(c.locationNow), c.present), c.reopen);
}

// A known serial number decides: A10K5X lost from ttyUSB0 and present as ttyUSB1 reopens ttyUSB1,
// even while OTHER1 sits on the old path. Without one only the path is left, and /dev/pts/9 is
// refused because such numbers are handed out again.
const ReturnCase kReturns[] = {
    {"PtyNotBackYet", {"/tmp/sim-link", ""}, "", {}, ""},
    {"PtyBackOnItsPath", {"/tmp/sim-link", ""}, "/dev/pts/9", {}, "/tmp/sim-link"},
    {"PtyNumberTakenByAnotherProgram", {"/dev/pts/9", ""}, "/dev/pts/9", {}, ""},
    {"AdapterNotBackYet", {"ttyUSB0", "A10K5X"}, "", {{"/dev/ttyUSB1", "ttyUSB1", "OTHER1"}}, ""},
    {"AdapterBackOnItsPath", {"ttyUSB0", "A10K5X"}, "/dev/ttyUSB0", {{"/dev/ttyUSB0", "ttyUSB0", "A10K5X"}},
     "ttyUSB0"},
    {"AdapterBackUnderAnotherName", {"ttyUSB0", "A10K5X"}, "",
     {{"/dev/ttyUSB3", "ttyUSB3", "OTHER1"}, {"/dev/ttyUSB1", "ttyUSB1", "A10K5X"}}, "ttyUSB1"},
    {"OtherAdapterOnItsPathIsLeftAlone", {"ttyUSB0", "A10K5X"}, "/dev/ttyUSB0",
     {{"/dev/ttyUSB0", "ttyUSB0", "OTHER1"}}, ""},
    {"OwnAdapterElsewhereWhileAnotherTookItsPath", {"ttyUSB0", "A10K5X"}, "/dev/ttyUSB0",
     {{"/dev/ttyUSB0", "ttyUSB0", "OTHER1"}, {"/dev/ttyUSB1", "ttyUSB1", "A10K5X"}}, "ttyUSB1"},
    {"AdapterWithSerialOnThePathOfOneWithout", {"ttyUSB0", ""}, "/dev/ttyUSB0",
     {{"/dev/ttyUSB0", "ttyUSB0", "OTHER1"}}, ""},
    {"BuiltInPortBack", {"ttyS0", ""}, "/dev/ttyS0", {{"/dev/ttyS0", "ttyS0", ""}}, "ttyS0"},
};
INSTANTIATE_TEST_SUITE_P(Returns, FindReturnedDeviceTest, testing::ValuesIn(kReturns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
