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

// Takes the frame by value, so the checksum is appended to a copy and the table's literals stay as
// written. The cast means a frame must stay under 65536 bytes.
Bytes WithCrc(Bytes frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    // Modbus RTU sends the checksum low byte first: 0xF1C0 goes out as C0 F1, as at the end of the
    // IllegalAddress row. Swapping these two lines would turn the rows built here into checksum
    // errors.
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

struct MeaningCase {
    const char* name;
    bool request;
    Bytes frame;
    // Left empty where no request is known; rows that are requests themselves never pass it on.
    std::optional<RequestRange> before;  // the request a reply follows
    Kind kind;
    // Both ends are included: start 0x0028 with count 0x0012 is 40 to 40 + 18 - 1 = 57.
    uint16_t first, last;
    // The function is expected without the exception bit, so a reply's 0x83 gives 0x03 and 0x90
    // gives 0x10.
    uint8_t function, exceptionCode;
};
// GoogleTest finds this by the argument's namespace and prints the row's name on failure instead
// of its raw bytes.
void PrintTo(const MeaningCase& c, std::ostream* out) { *out << c.name; }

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

// A read reply carries a byte count but no start address: 6 bytes are 3 registers, which become
// R0–R2 only through the request before it. When the count disagrees with the request, the range
// follows the bytes received: 4 bytes after a request for 40–57 give 40–41. Write acknowledgements
// and exceptions are understood without a request. A checksum error expects zeros throughout,
// since no byte of such a frame can be relied on.
const MeaningCase kMeanings[] = {
    {"ReadMotorBlock", true, {0x01, 0x03, 0x00, 0x28, 0x00, 0x12, 0x45, 0xCF}, {}, Kind::ReadRequest, 40, 57, 0x03, 0},
    {"WritePidBlock", true, WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06, 0x0C, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}), {},
     Kind::WriteRequest, 74, 79, 0x10, 0},
    {"WriteStopCommand", true, WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x01}), {}, Kind::WriteRequest, 32, 32, 0x06, 0},
    {"BroadcastRead", true, {0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x04, 0x1A}, {}, Kind::ReadRequest, 0, 2, 0x03, 0},
    {"ReadReplyTakesItsStartFromTheRequest", false, WithCrc({0x01, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}),
     RequestRange{0, 2}, Kind::ReadReply, 0, 2, 0x03, 0},
    {"ReadReplyOfAnotherLength", false, WithCrc({0x01, 0x03, 0x04, 0, 1, 0, 2}), RequestRange{40, 57},
     Kind::WrongLength, 40, 41, 0x03, 0},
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
// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FrameMeaningTest, ::testing::ValuesIn(kMeanings),
                         [](const auto& info) { return std::string(info.param.name); });

// The one text of a meaning, which the traffic log and the command line's trace both show. Each
// wording goes through the translation on its own: a translation that brackets what it is given
// shows which parts were looked up.
TEST(MeaningText, NamesTheRegistersTheirBlockAndTheException) {
    const TranslateText asIs = [](const char*, const char* source) { return std::string(source); };
    const TranslateText bracketed = [](const char* context, const char* source) {
        // Compares the text, not the pointers. The EXPECT form is needed because an ASSERT returns
        // without a value, which a lambda returning a string can't do.
        EXPECT_STREQ(context, kMeaningContext);
        return "<" + std::string(source) + ">";
    };
    // Registers are written in decimal, function and exception codes as two hex digits. A range of
    // one register is written once, as R32, and an exception code without a known name shows its
    // number alone. Members a row leaves out take their defaults.
    const struct {
        FrameMeaning meaning;
        const char* text;
        const char* translated;
    } cases[] = {
        {{Kind::ReadRequest, 40, 57, 0x03}, "读 R40–R57 电机参数", "<读 R40–R57 <电机参数>>"},
        {{Kind::WriteRequest, 32, 32, 0x06}, "写 R32 停止命令", "<写 R32 <停止命令>>"},
        {{Kind::ReadReply, 8, 23, 0x03}, "返回 R8–R23 实时状态", "<返回 R8–R23 <实时状态>>"},
        {{Kind::WriteAck, 80, 89, 0x10}, "确认 R80–R89 通讯参数", "<确认 R80–R89 <通讯参数>>"},
        {{Kind::ReadReply, 3, 7, 0x03}, "返回 R3–R7", "<返回 R3–R7>"},  // no block holds them
        {{Kind::Exception, 0, 0, 0x03, 0x02}, "异常 02 非法地址", "<异常 02 <非法地址>>"},
        {{Kind::Exception, 0, 0, 0x10, 0x0B}, "异常 0B 网关目标设备无响应", "<异常 0B <网关目标设备无响应>>"},
        {{Kind::Exception, 0, 0, 0x03, 0x07}, "异常 07", "<异常 07>"},
        {{Kind::CrcError}, "CRC 错误", "<CRC 错误>"},
        {{Kind::WrongLength, 64, 81, 0x03}, "长度错误 返回 R64–R81", "<长度错误 返回 R64–R81>"},
        {{Kind::OtherFunction, 0, 0, 0x41}, "功能码 41", "<功能码 41>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeaningText(c.meaning, asIs), c.text);
        EXPECT_EQ(MeaningText(c.meaning, bracketed), c.translated);
    }
}

}  // namespace
}  // namespace veltro9
