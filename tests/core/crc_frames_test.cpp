/*
 * Checks the Modbus RTU bytes exchanged with the driver: the CRC, the request frames, the reply
 * length derived from a request, and the hex text that displays them. The table-driven CRC is
 * compared with a bitwise one written here, which also verifies the broadcast frame. Frames are
 * compared as hex text, so the frame tables depend on FormatHexBytes, which has its own table at
 * the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modbus/crc.h"
#include "util/hex_bytes.h"
#include "modbus/frames.h"

namespace veltro9 {
namespace {

// Bit by bit, straight from the definition: an independent check of the table-driven form.
uint16_t BitwiseCrc16(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        // The byte goes into the low half because this CRC works from the least significant bit:
        // each step shifts right and applies 0xA001 when the bit shifted out was 1.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ModbusCrc16, CheckValueOverTheNineDigits) {
    const auto digits = Bytes("123456789");
    EXPECT_EQ(ModbusCrc16(digits.data(), uint16_t(digits.size())), 0x4B37);
    // Evaluated at compile time, so it also proves that a length of 0 returns the start value
    // without reading the pointer: reading through null is not allowed in a constant expression.
    static_assert(ModbusCrc16(nullptr, 0) == 0xFFFF);
}

TEST(ModbusCrc16, MatchesTheBitwiseDefinitionForEveryByteValueAndPair) {
    for (int first = 0; first < 256; ++first) {
        // Six second bytes per first byte, 1536 pairs in all: the extremes, both sides of the top
        // bit, and the first byte repeated. The first byte alone takes the low half of the CRC,
        // 0xFF ^ byte, through all 256 values.
        for (int second : {0x00, 0x01, 0x7F, 0x80, 0xFF, first}) {
            const std::vector<uint8_t> bytes{uint8_t(first), uint8_t(second)};
            ASSERT_EQ(ModbusCrc16(bytes.data(), 2), BitwiseCrc16(bytes))
                << "bytes " << first << " " << second;
        }
    }
}

struct FrameCase {
    const char* name;
    // Filled by the real builder when GoogleTest expands the table, before a test body runs; the
    // test itself only compares.
    std::vector<uint8_t> built;
    std::string wire;  // as the operator sees it in the send field
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

std::string Hex(const std::vector<uint8_t>& bytes) {
    return FormatHexBytes(bytes.data(), uint16_t(bytes.size()));
}

// The read and single-write builders return arrays whose size is part of the type; copying them
// into a vector lets frames of different lengths share one table column.
template <size_t N>
std::vector<uint8_t> V(const std::array<uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Takes the count from the list, so a row cannot announce a different number of registers than it
// supplies.
std::vector<uint8_t> Multiple(uint8_t address, uint16_t start, std::vector<uint16_t> values) {
    return BuildWriteRegisters(address, start, values.data(), uint16_t(values.size()));
}

class RequestFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrameTest, BuildsTheBytesOnTheWire) { EXPECT_EQ(Hex(GetParam().built), GetParam().wire); }

// RunTarget100 reads as address 01, function 10, start 00 21 (33), count 00 02, byte count 04, the
// words 0 and 100, then the CRC. In PidPage 32768 and 3276 travel as 80 00 and 0C CC, each the
// lower half of a 32-bit pair with the high word first.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestFrameTest,
    ::testing::Values(
        FrameCase{"ReadDeviceInformation", V(BuildReadRegisters(1, 0, 3)), "01 03 00 00 00 03 05 CB "},
        FrameCase{"ReadLiveStatus", V(BuildReadRegisters(1, 8, 16)), "01 03 00 08 00 10 C5 C4 "},
        FrameCase{"NormalStop", V(BuildWriteRegister(1, 32, 0)), "01 06 00 20 00 00 88 00 "},
        FrameCase{"EmergencyStop", V(BuildWriteRegister(1, 32, 1)), "01 06 00 20 00 01 49 C0 "},
        FrameCase{"FreeStop", V(BuildWriteRegister(1, 32, 2)), "01 06 00 20 00 02 09 C1 "},
        FrameCase{"LearningStart", V(BuildWriteRegister(1, 35, 1)), "01 06 00 23 00 01 B9 C0 "},
        FrameCase{"LearningStop", V(BuildWriteRegister(1, 35, 0)), "01 06 00 23 00 00 78 00 "},
        FrameCase{"RunTarget100", Multiple(1, 33, {0, 100}),
                  "01 10 00 21 00 02 04 00 00 00 64 31 90 "},
        FrameCase{"RunTarget200", Multiple(1, 33, {0, 200}),
                  "01 10 00 21 00 02 04 00 00 00 C8 31 ED "},
        FrameCase{"PidPage", Multiple(1, 74, {0, 32768, 0, 3276, 0, 0}),
                  "01 10 00 4A 00 06 0C 00 00 80 00 00 00 0C CC 00 00 00 00 AA B4 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestFrames, WordsTravelHighByteFirst) {
    const auto single = BuildWriteRegister(1, 40, 0xABCD);
    EXPECT_EQ(single[4], 0xAB);
    EXPECT_EQ(single[5], 0xCD);
    // A block carries its values from index 7: address, function, two bytes of start, two of
    // count, and the byte count at index 6 come first.
    const auto block = Multiple(1, 40, {0xABCD});
    EXPECT_EQ(block[7], 0xAB);
    EXPECT_EQ(block[8], 0xCD);
}

TEST(RequestFrames, BroadcastDiffersInTheAddressAndTheCrcOnly) {
    const auto frame = V(BuildReadRegisters(0, 8, 16));
    const auto addressed = V(BuildReadRegisters(1, 8, 16));
    EXPECT_EQ(frame[0], 0x00);
    // Compares bytes 1 to 5, leaving out the address at 0 and the CRC at 6 and 7.
    EXPECT_TRUE(std::equal(frame.begin() + 1, frame.begin() + 6, addressed.begin() + 1));
    const uint16_t crc = BitwiseCrc16({frame.begin(), frame.begin() + 6});
    // The CRC travels low byte first, opposite to the register words.
    EXPECT_EQ(frame[6], crc & 0xFF);
    EXPECT_EQ(frame[7], crc >> 8);
}

TEST(RequestFrames, WriteBlockOutsideOneToMaximumCannotBeBuilt) {
    // One value more than allowed, so that the pointer covers the whole length even in the call
    // that has to be refused.
    const std::vector<uint16_t> values(kMaxWriteRegisters + 1, 0);
    EXPECT_TRUE(BuildWriteRegisters(1, 0, values.data(), 0).empty());
    EXPECT_TRUE(BuildWriteRegisters(1, 0, values.data(), kMaxWriteRegisters + 1).empty());
    const auto largest = BuildWriteRegisters(1, 0, values.data(), kMaxWriteRegisters);
    // Seven bytes before the values and two of CRC make the 9. The next check also requires the
    // byte count, twice the register count, to fit its single byte.
    EXPECT_EQ(largest.size(), 9u + 2 * kMaxWriteRegisters);
    EXPECT_EQ(largest[6], 2 * kMaxWriteRegisters);
}

struct ReplyLengthCase {
    const char* name;
    std::vector<uint8_t> request;
    // 0 where no reply comes or the request does not tell its length.
    size_t replyLength;
};
void PrintTo(const ReplyLengthCase& c, std::ostream* out) { *out << c.name; }

class ExpectedReplyLengthTest : public ::testing::TestWithParam<ReplyLengthCase> {};

TEST_P(ExpectedReplyLengthTest, IsTheLengthTheDriverAnswersWith) {
    const auto& request = GetParam().request;
    EXPECT_EQ(ExpectedReplyLength(request.data(), request.size()), GetParam().replyLength);
}

const uint16_t kTwoValues[] = {1, 2};
// A read is answered with 5 + 2 x count bytes: 16 registers give 37 and 300 give 605, which shows
// that the count is taken from both of its bytes. Either write gets 8 bytes, whatever the number
// of registers.
INSTANTIATE_TEST_SUITE_P(
    Requests, ExpectedReplyLengthTest,
    ::testing::Values(ReplyLengthCase{"ReadLiveStatus", V(BuildReadRegisters(1, 8, 16)), 37},
                      ReplyLengthCase{"ReadOneRegister", V(BuildReadRegisters(247, 45, 1)), 7},
                      ReplyLengthCase{"ReadCountAboveOneByte", V(BuildReadRegisters(1, 0, 300)), 605},
                      ReplyLengthCase{"WriteOne", V(BuildWriteRegister(1, 45, 9)), 8},
                      ReplyLengthCase{"WriteBlock", BuildWriteRegisters(1, 33, kTwoValues, 2), 8},
                      ReplyLengthCase{"BroadcastGetsNoReply", V(BuildWriteRegister(0, 45, 9)), 0},
                      ReplyLengthCase{"UnknownFunction", {1, 0x2B, 0, 0, 0, 0, 0, 0}, 0},
                      ReplyLengthCase{"TooShortToTell", {1, 3, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct HexCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;
};
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.name; }

class FormatHexBytesTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(FormatHexBytesTest, TwoUpperCaseDigitsAndABlankPerByte) {
    EXPECT_EQ(Hex(GetParam().bytes), GetParam().text);
}

// The blank follows the last byte too, and the wire texts above rely on that. The empty row passes
// length 0 with a data pointer that may be null.
INSTANTIATE_TEST_SUITE_P(Table, FormatHexBytesTest,
                         ::testing::Values(HexCase{"Empty", {}, ""},
                                           HexCase{"Zero", {0x00}, "00 "},
                                           HexCase{"Letters", {0xAB, 0xCD, 0xEF}, "AB CD EF "},
                                           HexCase{"Extremes", {0x0F, 0xF0, 0xFF}, "0F F0 FF "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
