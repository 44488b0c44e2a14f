/*
 * Checks how a raw reply frame is named and how its registers are stored. Table rows pair a frame
 * with the number of registers asked for; ClassifyReply must return the row's kind, and
 * StoreReadReply must fill a RegisterImage and report each stored address through a callback. Most
 * frames pass through WithCrc, so a row shows just the bytes before the checksum. The last test
 * fixes the order of storing and calling back.
 */
#include "device/response.h"

#include <gtest/gtest.h>

#include "fake_serial_library.h"

namespace veltro9 {
namespace {

using testing::WithCrc;

struct ClassifyCase {
    const char* name;
    std::vector<uint8_t> frame;
    ReplyKind kind;
    // Rows that leave this out ask for one register, the amount the two data bytes of ReadReply
    // hold.
    uint32_t asked = 1;  // the registers the request asked for
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name rather than the
// struct's raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> WithBadCrc(std::vector<uint8_t> bytes) {
    bytes = WithCrc(bytes);
    // One flipped bit in the checksum leaves length and contents intact, so nothing else can
    // explain the CrcError.
    bytes.back() ^= 0x01;
    return bytes;
}

const ClassifyCase kClassifyCases[] = {
    {"ReadReply", WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}), ReplyKind::ReadReply},
    {"WriteSingleAck", WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x01}), ReplyKind::WriteAck},
    {"WriteMultipleAck", WithCrc({0x01, 0x10, 0x00, 0x21, 0x00, 0x02}), ReplyKind::WriteAck},
    {"ExceptionReply", {0x01, 0x83, 0x02, 0xC0, 0xF1}, ReplyKind::DeviceError},
    {"DriverOwnFunction40", WithCrc({0x01, 0x40, 0x02, 0x00, 0x00}), ReplyKind::DeviceError},
    {"DriverOwnFunction41", WithCrc({0x01, 0x41, 0, 0, 0, 0, 0, 0}), ReplyKind::DeviceError},
    {"ExceptionReplyBadCrc", {0x01, 0x83, 0x02, 0xC0, 0xF0}, ReplyKind::CrcError},
    {"ReadReplyBadCrc", WithBadCrc({0x01, 0x03, 0x02, 0x12, 0x34}), ReplyKind::CrcError},
    {"TooShortToCarryACrc", {0x01, 0x03, 0x00}, ReplyKind::CrcError},
    // A late reply to another block: 18 registers of the motor page for the system page's 9.
    {"MoreRegistersThanAsked", WithCrc([] {
         // The byte count matches the 36 data bytes that resize adds, so the frame is consistent
         // in itself and differs only from the request.
         std::vector<uint8_t> frame{0x01, 0x03, 36};
         frame.resize(3 + 36, 0x11);
         return frame;
     }()),
     ReplyKind::WrongLength, 9},
    {"FewerRegistersThanAsked", WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}), ReplyKind::WrongLength, 2},
    {"OddByteCount", WithCrc({0x01, 0x03, 0x03, 0x12, 0x34, 0x56}), ReplyKind::WrongLength, 1},
    {"ByteCountBeyondTheFrame", WithCrc({0x01, 0x03, 0x04, 0x12, 0x34}), ReplyKind::WrongLength, 2},
    {"NoRegisters", WithCrc({0x01, 0x03, 0x00}), ReplyKind::WrongLength, 1},
};

class ClassifyReplyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyReplyTest, NamesWhatTheFrameIs) {
    const auto& c = GetParam();
    EXPECT_EQ(ClassifyReply(c.frame.data(), c.frame.size(), c.asked), c.kind);
}

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, ClassifyReplyTest, ::testing::ValuesIn(kClassifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoreCase {
    const char* name;
    std::vector<uint8_t> frame;
    // A read reply carries no register address, so the caller has to supply it from the request.
    uint32_t start;
    uint32_t asked;
    // Listed in the order of the callbacks; storedValues runs parallel and needs the same length.
    std::vector<uint32_t> storedAddresses;
    std::vector<uint16_t> storedValues;
};
void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

const StoreCase kStoreCases[] = {
    {"DeviceInformation", WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8}), 0, 3,
     {0, 1, 2}, {9, 0x0102, 3000}},
    {"HighByteFirst", WithCrc({0x01, 0x03, 0x02, 0xAB, 0xCD}), 8, 1, {8}, {0xABCD}},
    {"BeyondTheImageIsSkipped", WithCrc({0x01, 0x03, 0x04, 0, 7, 0, 8}), 255, 2, {255}, {7}},
    {"LastRegisterOfTheLargestImageStart", WithCrc({0x01, 0x03, 0x02, 0x12, 0x34}), 210, 1, {210}, {0x1234}},
    // A reply of another length answers another request: none of its registers is stored.
    {"MoreThanAskedStoresNothing", WithCrc({0x01, 0x03, 0x08, 0, 1, 0, 2, 0, 3, 0, 4}), 0, 2, {}, {}},
    {"FewerThanAskedStoresNothing", WithCrc({0x01, 0x03, 0x02, 0xAB, 0xCD}), 8, 16, {}, {}},
    {"OddByteCountStoresNothing", WithCrc({0x01, 0x03, 0x07, 0, 1, 0, 2, 0, 3, 0xEE}), 40, 3, {}, {}},
};

class StoreReadReplyTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreReadReplyTest, StoresInAscendingOrderFromLastStart) {
    const auto& c = GetParam();
    RegisterImage image;
    std::vector<uint32_t> seen;
    StoreReadReply(c.frame.data(), c.frame.size(), c.start, c.asked, image,
                   [&](uint32_t address) { seen.push_back(address); });
    // Comparing the whole list also catches surplus callbacks: with start 255 and two registers,
    // 256 must not be reported.
    EXPECT_EQ(seen, c.storedAddresses);
    for (size_t i = 0; i < c.storedAddresses.size(); ++i)
        EXPECT_EQ(image.Get(c.storedAddresses[i]), c.storedValues[i]) << "register " << c.storedAddresses[i];
}

INSTANTIATE_TEST_SUITE_P(Replies, StoreReadReplyTest, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreReadReply, StoredValueIsVisibleToTheCallbackOfItsOwnRegister) {
    const auto frame = WithCrc({0x01, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x38});
    RegisterImage image;
    std::vector<uint32_t> pairs;
    StoreReadReply(frame.data(), frame.size(), 9, 2, image, [&](uint32_t address) {
        // Reading the pair inside the callback for 10 proves that both words are already in the
        // image, not stored after the call.
        if (address == 10) pairs.push_back(image.Pair(9));
    });
    ASSERT_EQ(pairs.size(), 1u);
    // 0xFFFF at 9 is the high word and 0xFF38 at 10 the low one: 0xFFFFFF38 is -200 as a signed
    // number.
    EXPECT_EQ(static_cast<int32_t>(pairs[0]), -200);
}

}  // namespace
}  // namespace veltro9
