/*
 * Checks how a Modbus reply is cut, delayed and spoiled before it goes out on a simulated line.
 * The FaultInjector tests pass a reply, the request's length and a LineTiming to Plan and inspect
 * the pieces it returns; waits are plain microsecond counts, so no real time passes. A piece's
 * wait counts from the piece before it, so its due time is the sum of the waits so far. Joined
 * puts the pieces together where the bytes matter and not the cuts. Percentage faults fall on
 * fixed calls, not by chance, so a test of successive replies must keep one injector alive.
 */
#include "fault_injector.h"

#include <gtest/gtest.h>

#include <numeric>

namespace veltro9::sim {
namespace {

// A read reply of 11 bytes: address 1, function 3, byte count 6, three registers, then the two CRC
// bytes, low byte first. The expected piece sizes and cut points below depend on this length.
const std::vector<uint8_t> kReply = {0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8, 0x5A, 0x0A};
constexpr size_t kRequestBytes = 8;

std::vector<uint8_t> Joined(const std::vector<Piece>& pieces) {
    std::vector<uint8_t> all;
    for (const Piece& piece : pieces) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
    return all;
}

struct ShareCase {
    const char* name;
    int percent;
    const char* pattern;  // x = picked, . = passed, for ten calls in a row
};
void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

class EvenShareTest : public testing::TestWithParam<ShareCase> {};

TEST_P(EvenShareTest, PicksExactlyTheShareSpreadEvenly) {
    EvenShare share(GetParam().percent);
    std::string pattern;
    // The expected patterns match a running sum that picks on reaching 100 and carries the rest
    // over. At 30 percent it goes 30, 60, 90, 120, so the fourth call is picked and 20 is carried;
    // the seventh and tenth follow.
    for (int i = 0; i < 10; ++i) pattern += share.Next() ? 'x' : '.';
    EXPECT_EQ(pattern, GetParam().pattern);
}

const ShareCase kShareCases[] = {
    {"None", 0, ".........."},  {"Half", 50, ".x.x.x.x.x"}, {"Third", 30, "...x..x..x"},
    {"All", 100, "xxxxxxxxxx"},
};
// The case name becomes part of the test name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, EvenShareTest, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<ShareCase>& info) { return info.param.name; });

TEST(FaultInjector, WithoutFaultsSendsTheReplyWholeAtOnce) {
    FaultInjector injector({});
    const auto pieces = injector.Plan(kReply, kRequestBytes, {});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].waitMicros, 0);
    EXPECT_EQ(pieces[0].bytes, kReply);
}

TEST(FaultInjector, NoReplyForABroadcastOrWhenSilent) {
    FaultSettings silent;
    silent.silent = true;
    // An empty reply stands for a broadcast, which Modbus leaves unanswered; the plan must then be
    // empty, not hold one empty piece.
    EXPECT_TRUE(FaultInjector({}).Plan({}, kRequestBytes, {}).empty());
    EXPECT_TRUE(FaultInjector(silent).Plan(kReply, kRequestBytes, {}).empty());
}

TEST(FaultInjector, DelayComesBeforeTheFirstByte) {
    FaultSettings settings;
    settings.delayMs = 250;
    const auto pieces = FaultInjector(settings).Plan(kReply, kRequestBytes, {});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].waitMicros, 250000);
}

TEST(FaultInjector, CorruptionSpoilsOnlyTheCrc) {
    FaultSettings settings;
    settings.corruptCrcPercent = 100;
    const auto sent = Joined(FaultInjector(settings).Plan(kReply, kRequestBytes, {}));
    ASSERT_EQ(sent.size(), kReply.size());
    // The range stops two bytes short of the end, so address, function, count and data must all
    // stay as they were.
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 2, sent.begin()));
    EXPECT_NE(sent.back(), kReply.back());
}

TEST(FaultInjector, SplitSendsPiecesWithGaps) {
    FaultSettings settings;
    settings.splitBytes = 4;
    settings.splitGapMs = 30;
    const auto pieces = FaultInjector(settings).Plan(kReply, kRequestBytes, {});
    // Eleven bytes cut at four give pieces of 4, 4 and 3; the gap is the wait of the piece that
    // follows it.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].waitMicros, 0);
    EXPECT_EQ(pieces[1].waitMicros, 30000);
    EXPECT_EQ(pieces[2].bytes.size(), 3u);
    EXPECT_EQ(Joined(pieces), kReply);
}

TEST(FaultInjector, NoiseComesFirstAndNeverLooksLikeTheAddress) {
    FaultSettings settings;
    settings.noiseBytes = 200;
    const auto pieces = FaultInjector(settings).Plan(kReply, kRequestBytes, {});
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[0].bytes.size(), 200u);
    // A noise byte equal to the address could pass for the start of the reply, so that value has
    // to be left out.
    for (const uint8_t byte : pieces[0].bytes) EXPECT_NE(byte, kReply[0]);
    EXPECT_EQ(pieces[1].bytes, kReply);
}

TEST(FaultInjector, WireTimePacesEachByteAfterTheRequestAndTheFrameGap) {
    FaultSettings settings;
    settings.wireTime = true;
    const LineTiming line{9600, 10};  // 1042 µs a byte
    const auto pieces = FaultInjector(settings).Plan(kReply, kRequestBytes, line);
    ASSERT_EQ(pieces.size(), kReply.size());
    // The request's 8 bytes take 8336 µs, the 3.5-byte frame gap 3647 and the first reply byte
    // 1042, 13025 in all. Multiplying by 35 before dividing by 10 keeps the half byte in integer
    // arithmetic.
    EXPECT_EQ(pieces[0].waitMicros, 1042 * 8 + 1042 * 35 / 10 + 1042);
    for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].waitMicros, 1042) << "byte " << i;
    EXPECT_EQ(Joined(pieces), kReply);
}

// At 115200 baud a byte takes 87 µs: a USB adapter's 1 ms frame carries up to 12 of them, and each
// chunk leaves when its last byte has crossed the line, never earlier.
TEST(FaultInjector, WireTimeAtFullSpeedDeliversChunksWhenTheirLastByteIsDue) {
    FaultSettings settings;
    settings.wireTime = true;
    const LineTiming line{115200, 10};
    const std::vector<uint8_t> reply(37, 0x5A);
    const auto pieces = FaultInjector(settings).Plan(reply, kRequestBytes, line);
    std::vector<size_t> sizes;
    long writtenAt = 0;
    size_t bytesBefore = 0;
    for (const Piece& piece : pieces) {
        writtenAt += piece.waitMicros;
        bytesBefore += piece.bytes.size();
        sizes.push_back(piece.bytes.size());
        // The sum of waits is compared, so rounding errors can't build up unseen. The first chunk
        // is due at 696 + 304 + 12 * 87 = 2044 µs.
        EXPECT_EQ(writtenAt, 87 * 8 + 87 * 35 / 10 + 87 * static_cast<long>(bytesBefore)) << "after " << bytesBefore;
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{12, 12, 12, 1}));
    EXPECT_EQ(Joined(pieces), reply);
}

TEST(FaultInjector, WireTimeKeepsTheGapsOfASplitReply) {
    FaultSettings settings;
    settings.wireTime = true;
    settings.splitBytes = 4;
    settings.splitGapMs = 20;
    const LineTiming line{115200, 10};
    const auto pieces = FaultInjector(settings).Plan(kReply, kRequestBytes, line);
    ASSERT_EQ(pieces.size(), 3u);  // 11 bytes in pieces of 4: each piece is a chunk of its own
    // The gap comes on top of the piece's own time on the wire: 20000 + 348 µs for four bytes,
    // 20000 + 261 for the last three.
    EXPECT_EQ(pieces[1].waitMicros, 20000 + 4 * 87);
    EXPECT_EQ(pieces[2].waitMicros, 20000 + 3 * 87);
    EXPECT_EQ(Joined(pieces), kReply);
}

TEST(FaultInjector, WrongByteCountClaims255BytesWithAFittingCrc) {
    FaultSettings settings;
    settings.wrongByteCountPercent = 100;
    const auto sent = Joined(FaultInjector(settings).Plan(kReply, kRequestBytes, {}));
    ASSERT_EQ(sent.size(), kReply.size());
    EXPECT_EQ(sent[2], 0xFF);
    EXPECT_TRUE(std::equal(kReply.begin() + 3, kReply.end() - 2, sent.begin() + 3));
    EXPECT_NE(sent.back(), kReply.back()) << "the CRC follows the changed byte";
    // In a write reply the third byte is the high half of the register address, so overwriting it
    // would change the register and not a count.
    const std::vector<uint8_t> writeAck = {0x01, 0x06, 0x00, 0x20, 0x00, 0x01, 0x49, 0xC0};
    EXPECT_EQ(Joined(FaultInjector(settings).Plan(writeAck, kRequestBytes, {})), writeAck)
        << "only read replies carry a byte count";
}

TEST(FaultInjector, HalfFrameSendsTheFirstHalfOfItsShare) {
    FaultSettings settings;
    settings.halfFramePercent = 50;
    FaultInjector injector(settings);
    EXPECT_EQ(Joined(injector.Plan(kReply, kRequestBytes, {})), kReply);
    // At 50 percent the second call is picked, and half of 11 bytes rounds down to 5.
    EXPECT_EQ(Joined(injector.Plan(kReply, kRequestBytes, {})),
              std::vector<uint8_t>(kReply.begin(), kReply.begin() + 5));
    EXPECT_EQ(Joined(injector.Plan(kReply, kRequestBytes, {})), kReply);
}

struct TimingCase {
    const char* name;
    uint16_t baudIndex, parityIndex;
    int baud, bitsPerByte;
};
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class LineTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(LineTimingTest, FollowsTheDriversOwnLineSettings) {
    const TimingCase& c = GetParam();
    const LineTiming timing = TimingOf(c.baudIndex, c.parityIndex);
    EXPECT_EQ(timing.baud, c.baud);
    EXPECT_EQ(timing.bitsPerByte, c.bitsPerByte);
}

// A byte takes a start bit, eight data bits and a stop bit, 10 in all; a parity bit or a second
// stop bit makes it 11.
const TimingCase kTimingCases[] = {
    {"B9600NoParity", 0, 0, 9600, 10},    {"B19200Even", 1, 1, 19200, 11}, {"B38400Odd", 2, 2, 38400, 11},
    {"B57600TwoStopBits", 3, 3, 57600, 11}, {"B115200", 4, 0, 115200, 10},
};
INSTANTIATE_TEST_SUITE_P(Table, LineTimingTest, testing::ValuesIn(kTimingCases),
                         [](const testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace veltro9::sim
