/*
 * Checks the timing rules that keep frames apart on a serial line, with two tables and no real
 * waiting. The first turns line speed and character length into the silence between frames. The
 * second replays what happened on the line into a LineQuiet, at invented moments, and asks how
 * long the next request must be held back.
 */
#include "modbus/line_quiet.h"

#include <gtest/gtest.h>

namespace veltro9 {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = LineQuiet::Clock;

struct SilenceCase {
    const char* name;
    int32_t baud;
    int bitsPerCharacter;
    int64_t micros;
};

// Three and a half characters of 10 bits at 9600 baud take 35 / 9600 s = 3645.8 us, giving 3646;
// with 11 bits 4010.4 gives 4011, so fractions round up. Above 19200 baud the character length no
// longer counts, and a speed of 0 gives no silence.
const SilenceCase kSilences[] = {
    {"At9600_8N1", 9600, 10, 3646},       {"At9600_8E1", 9600, 11, 4011},
    {"At19200_8N1", 19200, 10, 1823},     {"At38400_Fixed", 38400, 10, 1750},
    {"At115200_Fixed", 115200, 11, 1750}, {"NoLineSpeed", 0, 10, 0},
};

void PrintTo(const SilenceCase& row, std::ostream* out) { *out << row.name; }

class InterFrameSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(InterFrameSilenceTest, IsThreeAndAHalfCharactersOrFixedAbove19200) {
    EXPECT_EQ(InterFrameSilence(GetParam().baud, GetParam().bitsPerCharacter).count(), GetParam().micros);
}

INSTANTIATE_TEST_SUITE_P(Table, InterFrameSilenceTest, ::testing::ValuesIn(kSilences),
                         [](const auto& info) { return std::string(info.param.name); });

// What the line carried, at microseconds from a start, and how long a request must then wait at
// a given moment. The line runs at 9600 8N1 (silence 3646 us, 8 characters 8334 us), the late-reply
// allowance is 30 ms.
struct HoldCase {
    const char* name;
    int64_t heardAt;      // -1: nothing heard
    int64_t broadcastAt;  // -1: no broadcast
    int64_t timedOutAt;   // -1: no time-out
    int64_t sentAt;       // -1: no request since
    int64_t askedAt;
    int64_t holdMicros;
};

// A reply heard at 0 and a question at 100 leave 3646 - 100 = 3546. A broadcast has no reply to
// wait for, so its sending time counts as well: 8334 + 3646. In the row where the line stays
// noisy, 290000 + 10000 puts the end at 300000 after the time-out, although the last sound alone
// would ask for 30000 more.
const HoldCase kHolds[] = {
    {"NothingHeardYet", -1, -1, -1, -1, 0, 0},
    {"RightAfterAReply", 0, -1, -1, -1, 100, 3546},
    {"SilenceOverAfterAReply", 0, -1, -1, -1, 3646, 0},
    {"AfterABroadcastFromItsEndOnTheWire", -1, 0, -1, -1, 0, 8334 + 3646},
    {"AfterATimeOutTheAllowanceOfQuiet", -1, -1, 0, -1, 0, 30000},
    {"ALateReplyStartsTheQuietAgain", 20000, -1, 0, -1, 20000, 30000},
    {"ALineThatNeverFallsQuietHoldsNoLongerThanTheLongest", 290000, -1, 0, -1, 290000, 10000},
    {"TheNextRequestEndsTheTimeOutsHold", -1, -1, 0, 1000, 1000, 0},
};

void PrintTo(const HoldCase& row, std::ostream* out) { *out << row.name; }

class LineQuietHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(LineQuietHoldTest, HoldsTheNextRequestUntilTheLineHasBeenQuietLongEnough) {
    const HoldCase& c = GetParam();
    // The clock is read once and the other moments are offsets from it, so the result does not
    // depend on how fast the test runs.
    const Clock::time_point start = Clock::now();
    const auto at = [&](int64_t micros) { return start + microseconds(micros); };
    LineQuiet quiet;
    quiet.SetLine(9600, 10);
    quiet.SetLateReplyAllowance(milliseconds(30));
    if (c.broadcastAt >= 0) quiet.Sent(8, true, at(c.broadcastAt));
    if (c.timedOutAt >= 0) quiet.TimedOut(at(c.timedOutAt));
    // Comes after TimedOut because the rows with both describe a reply that arrives late.
    if (c.heardAt >= 0) quiet.Heard(at(c.heardAt));
    if (c.sentAt >= 0) quiet.Sent(8, false, at(c.sentAt));
    EXPECT_EQ(std::chrono::duration_cast<microseconds>(quiet.HoldBeforeSending(at(c.askedAt))).count(), c.holdMicros);
    // The mark of a time-out lasts until the next request is sent.
    EXPECT_EQ(quiet.AfterTimeOut(), c.timedOutAt >= 0 && c.sentAt < 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LineQuietHoldTest, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
