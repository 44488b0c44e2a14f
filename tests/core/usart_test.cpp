/*
 * Checks the serial settings object and the register image directly, without opening a port. Two
 * parameterized suites feed list indexes, including ones outside the list, to the setters and
 * compare the resulting codes. The remaining tests cover constructor values, the close made on
 * destruction, and how the image treats its upper bound and 32-bit pairs.
 */
#include "link/usart.h"

#include <gtest/gtest.h>

#include "device/register_image.h"
#include "fake_serial_library.h"

namespace veltro9 {
namespace {

TEST(USART, StartsWithTheConstructorValues) {
    const USART usart;
    EXPECT_EQ(usart.Port, "COM6");
    EXPECT_EQ(usart.BaudCode, 12);
    EXPECT_EQ(usart.LineMode(), 3u);
    EXPECT_EQ(usart.ReceiveCount, 0);
    EXPECT_EQ(usart.PortOpen.load(), 0);
    EXPECT_EQ(usart.AutoReadPending.load(), 0);
}

struct BaudCase {
    const char* name;
    int index;
    uint16_t code;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the struct's raw bytes.
void PrintTo(const BaudCase& c, std::ostream* out) { *out << c.name; }

class BaudCodeTest : public ::testing::TestWithParam<BaudCase> {};

TEST_P(BaudCodeTest, IsTheSelectedIndexPlusTwelve) {
    USART usart;
    usart.SetBaudFromIndex(GetParam().index);
    EXPECT_EQ(usart.BaudCode, GetParam().code);
}

// Index -1 gets no special treatment: -1 + 12 gives 11, one below the first real entry.
INSTANTIATE_TEST_SUITE_P(Table, BaudCodeTest,
                         ::testing::Values(BaudCase{"NoSelection", -1, 11}, BaudCase{"B9600", 0, 12},
                                           BaudCase{"B19200", 1, 13}, BaudCase{"B38400", 2, 14},
                                           BaudCase{"B57600", 3, 15}, BaudCase{"B115200", 4, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    int index;
    uint16_t parity, stopBits;
    uint32_t lineMode;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineModeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineModeTest, FollowsTheParityAndStopBitItem) {
    USART usart;
    usart.SetLineModeFromIndex(2);  // start from a non-default mode so a fallback is visible
    usart.SetLineModeFromIndex(GetParam().index);
    EXPECT_EQ(usart.ParityCode, GetParam().parity);
    EXPECT_EQ(usart.StopBitsCode, GetParam().stopBits);
    // The data bits code stays 3 for every item; only parity and stop bits vary.
    EXPECT_EQ(usart.DataBitsCode, 3);
    EXPECT_EQ(usart.LineMode(), GetParam().lineMode);
}

// The line mode combines the three codes: odd parity gives 3 + 24 + 0 = 27, two stop bits 3 + 0 +
// 4 = 7. Indexes outside 0 to 3 give the same codes as item 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LineModeTest,
    ::testing::Values(LineCase{"NoParityOneStop", 0, 0, 0, 3}, LineCase{"EvenOneStop", 1, 8, 0, 11},
                      LineCase{"OddOneStop", 2, 24, 0, 27}, LineCase{"NoParityTwoStop", 3, 0, 4, 7},
                      LineCase{"NoSelection", -1, 0, 0, 3}, LineCase{"BeyondList", 4, 0, 0, 3},
                      LineCase{"FarBeyondList", 1000, 0, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(USART, DestructorClosesThePortThroughTheLibrary) {
    // Declared outside the inner block so that it outlives the USART, whose destructor calls into
    // it.
    testing::FakeSerialLibrary library;
    {
        USART usart(&library);
        usart.Port = "ttyUSB0";
    }
    EXPECT_EQ(library.Closed(), std::vector<std::string>{"ttyUSB0"});
}

TEST(RegisterImage, StartsAtZeroAndIgnoresAddressesOutside) {
    RegisterImage image;
    EXPECT_EQ(image.Get(40), 0);
    // kSize is the first address past the end, so this write is dropped and the read back gives 0.
    image.Set(RegisterImage::kSize, 7);
    EXPECT_EQ(image.Get(RegisterImage::kSize), 0);
    image.Set(RegisterImage::kSize - 1, 7);
    EXPECT_EQ(image.Get(RegisterImage::kSize - 1), 7);
}

TEST(RegisterImage, PairsKeepTheHighHalfAtTheLowerAddress) {
    RegisterImage image;
    image.SetPair(41, uint32_t(-1));
    EXPECT_EQ(image.Get(41), 65535);
    EXPECT_EQ(image.Get(42), 65535);
    // 70000 = 1 * 65536 + 4464, so 41 holds 1 and 42 holds 4464.
    image.SetPair(41, 70000);
    EXPECT_EQ(image.Get(41), 1);
    EXPECT_EQ(image.Get(42), 4464);
    EXPECT_EQ(image.Pair(41), 70000u);
    image.SetPair(RegisterImage::kSize - 1, 0x00010002);  // the low half falls outside
    EXPECT_EQ(image.Get(RegisterImage::kSize - 1), 1);
}

}  // namespace
}  // namespace veltro9
