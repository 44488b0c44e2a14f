// What a frame on the line means: requests by their own bytes, replies against the request sent
// before them, checksums and exception codes.

#include "modbus/traffic_meaning.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "modbus/crc.h"

namespace veltro9 {
namespace {

using Kind = FrameMeaning::Kind;
using Bytes = std::vector<uint8_t>;

Bytes WithCrc(Bytes frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

struct MeaningCase {
    const char* name;
    bool request;
    Bytes frame;
    std::optional<RequestRange> before;  // the request a reply follows
    Kind kind;
    uint16_t first, last;
    uint8_t function, exceptionCode;
};

class FrameMeaningTest : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(FrameMeaningTest, Describes) {
    const MeaningCase& c = GetParam();
    const FrameMeaning m = c.request ? DescribeRequest(c.frame.data(), c.frame.size())
                                     : DescribeReply(c.frame.data(), c.frame.size(), c.before);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.first, c.first);
    EXPECT_EQ(m.last, c.last);
    EXPECT_EQ(m.function, c.function);
    EXPECT_EQ(m.exceptionCode, c.exceptionCode);
}

const MeaningCase kMeanings[] = {
    {"ReadMotorBlock", true, {0x01, 0x03, 0x00, 0x28, 0x00, 0x12, 0x45, 0xCF}, {}, Kind::ReadRequest, 40, 57, 0x03, 0},
    {"WritePidBlock", true, WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06, 0x0C, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}), {},
     Kind::WriteRequest, 74, 79, 0x10, 0},
    {"WriteStopCommand", true, WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x01}), {}, Kind::WriteRequest, 32, 32, 0x06, 0},
    {"BroadcastRead", true, {0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x04, 0x1A}, {}, Kind::ReadRequest, 0, 2, 0x03, 0},
    {"ReadReplyTakesItsStartFromTheRequest", false, WithCrc({0x01, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}),
     RequestRange{0, 2}, Kind::ReadReply, 0, 2, 0x03, 0},
    {"ReadReplyCountsItsOwnRegisters", false, WithCrc({0x01, 0x03, 0x04, 0, 1, 0, 2}), RequestRange{40, 57},
     Kind::ReadReply, 40, 41, 0x03, 0},
    {"WriteBlockAcknowledged", false, WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}), RequestRange{74, 79},
     Kind::WriteAck, 74, 79, 0x10, 0},
    {"SingleWriteAcknowledged", false, WithCrc({0x01, 0x06, 0x00, 0x23, 0x00, 0x01}), {}, Kind::WriteAck, 35, 35,
     0x06, 0},
    {"IllegalAddress", false, {0x01, 0x83, 0x02, 0xC0, 0xF1}, RequestRange{0, 2}, Kind::Exception, 0, 0, 0x03, 0x02},
    {"WriteRefusedAsIllegalValue", false, WithCrc({0x01, 0x90, 0x03}), {}, Kind::Exception, 0, 0, 0x10, 0x03},
    {"SpoiltChecksum", false, {0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x87}, RequestRange{8, 8}, Kind::CrcError, 0, 0, 0,
     0},
    {"TooShortForAChecksum", false, {0x01, 0x83, 0x02}, {}, Kind::CrcError, 0, 0, 0, 0},
    {"DriversOwnFunction", false, WithCrc({0x01, 0x41, 0, 0, 0, 0, 0, 0}), {}, Kind::OtherFunction, 0, 0, 0x41, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, FrameMeaningTest, ::testing::ValuesIn(kMeanings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
