#include "port_discovery.h"

#include <gtest/gtest.h>

#include "serial/port_name.h"

namespace veltro9 {
namespace {

struct DiscoveryCase {
    const char* name;
    std::vector<PresentPort> ports;
    std::vector<SimAnnouncement> simulators;
    QStringList expected;
};

class FormatPortItemsTest : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(FormatPortItemsTest, ListsEachPortUnderItsOwnDeviceName) {
    EXPECT_EQ(FormatPortItems(GetParam().ports, GetParam().simulators), GetParam().expected);
}

const QString kSimText = QString::fromUtf8("VELTRO-9 模拟驱动器");

const DiscoveryCase kDiscoveries[] = {
    {"NoPorts", {}, {}, {}},
    {"WithDescription",
     {{"ttyUSB0", "FT232R USB UART", "FTDI"}},
     {},
     {"ttyUSB0 FT232R USB UART "}},
    {"ManufacturerWhenNoDescription", {{"ttyACM0", "", "Acme"}}, {}, {"ttyACM0 Acme "}},
    {"NeitherDescriptionNorManufacturer", {{"ttyS0", "", ""}}, {}, {"ttyS0  "}},
    {"NamesSharingAPrefix",
     {{"ttyUSB10", "CH340 serial converter", ""}, {"ttyUSB1", "FT232R USB UART", ""}},
     {},
     {"ttyUSB10 CH340 serial converter ", "ttyUSB1 FT232R USB UART "}},
    {"SimulatorAfterPresentPorts",
     {{"ttyS0", "16550A", ""}},
     {{4242, "/dev/pts/7"}},
     {"ttyS0 16550A ", "/dev/pts/7 " + kSimText + " "}},
};
INSTANTIATE_TEST_SUITE_P(Ports, FormatPortItemsTest, testing::ValuesIn(kDiscoveries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatPortItems, ItemGivesBackItsPortName) {
    const QStringList items =
        FormatPortItems({{"ttyUSB1", "FT232R USB UART", ""}}, {{1, "/dev/pts/3"}});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(PortNameFromItem(items[0].toStdString()), "ttyUSB1");
    EXPECT_EQ(PortNameFromItem(items[1].toStdString()), "/dev/pts/3");
}

}  // namespace
}  // namespace veltro9
