#include "modbus/transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltro9 {
namespace {

// The tick driven by hand, and what it raised for its caller to take.
class TickTest : public ::testing::Test {
protected:
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) TickWithoutWaking(timer, master);
    }
    // A request has just been sent.
    void Send() {
        master.Busy = 1;
        master.Ticks = 0;
    }

    SYS_TIMER timer;
    USART usart;
    COMMUNICATION master;
    std::vector<std::string> calls;
    // Noted as the time-out is taken, with the master already free.
    std::function<void()> taken = [this] { calls.push_back(master.Busy.load() == 0 ? "taken" : "taken while busy"); };
};

// A tick that waits for the second wakes exactly at the step that changes SecondFlag, and the
// ticks it stands for move the step divider as many single ticks would.
TEST_F(TickTest, WaitingForTheSecondWakesAtTheStepThatChangesTheFlag) {
    const struct {
        int ticksBefore;
        uint16_t untilChange;
    } cases[] = {{0, 100}, {37, 63}, {99, 1}, {100, 10}, {105, 5}, {110, 90}, {200, 10}};
    for (const auto& c : cases) {
        SYS_TIMER counted, batched;
        for (int i = 0; i < c.ticksBefore; ++i) TickWithoutWaking(counted, master);
        CountStepsWithoutWaking(batched, uint16_t(c.ticksBefore));
        EXPECT_EQ(batched.TickCount, counted.TickCount) << c.ticksBefore;
        EXPECT_EQ(batched.TenthCount, counted.TenthCount) << c.ticksBefore;
        EXPECT_EQ(batched.SecondFlag.load(), counted.SecondFlag.load()) << c.ticksBefore;
        const uint8_t flag = counted.SecondFlag.load();
        EXPECT_EQ(counted.TicksUntilSecondFlagChanges(), c.untilChange) << c.ticksBefore;
        for (uint16_t i = 1; i < c.untilChange; ++i) TickWithoutWaking(counted, master);
        EXPECT_EQ(counted.SecondFlag.load(), flag) << c.ticksBefore << ": changed early";
        TickWithoutWaking(counted, master);
        EXPECT_NE(counted.SecondFlag.load(), flag) << c.ticksBefore << ": not changed";
    }
}

// The tick that leaves the waking to its caller says what it raised; a request sent with the
// second has its time-out raised on the same tick as the next second.
TEST_F(TickTest, ATickWithoutWakingSaysWhatItRaised) {
    // Sent on a fresh timer, so the request's ticks and the timer's steps count in parallel and
    // both reach 100 together.
    Send();
    for (int tick = 1; tick < 100; ++tick) {
        const TickRaised raised = TickWithoutWaking(timer, master);
        ASSERT_FALSE(raised.Any()) << tick;
    }
    const TickRaised hundredth = TickWithoutWaking(timer, master);
    EXPECT_TRUE(hundredth.second);
    EXPECT_TRUE(hundredth.timeout);
    EXPECT_EQ(timer.SecondFlag.load(), 1);
    EXPECT_EQ(master.TimedOut.load(), 1);

    // Counts the timer alone, with no request involved: 99 steps raise nothing, and the one after
    // them raises the second.
    SYS_TIMER steps;
    EXPECT_FALSE(CountStepsWithoutWaking(steps, 99));
    EXPECT_TRUE(CountStepsWithoutWaking(steps, 1));
    EXPECT_EQ(steps.SecondFlag.load(), 1);
}

// The tick says what it raised on the tick that raised it, once: the second every hundredth tick
// (though the flag stays up for ten), the time-out of a request sent at 0 on the hundredth, both on
// the same tick there; a time-out taken is not raised again.
TEST_F(TickTest, EachTickSaysOnceWhatItRaised) {
    Send();
    std::vector<int> seconds, timeouts;
    for (int tick = 1; tick <= 300; ++tick) {
        const TickRaised raised = TickWithoutWaking(timer, master);
        if (raised.second) seconds.push_back(tick);
        if (raised.timeout) timeouts.push_back(tick);
        EXPECT_EQ(raised.Any(), raised.second || raised.timeout);
        if (raised.timeout) {
            EXPECT_EQ(TakeTimeout(master, usart, taken), std::optional<bool>(false));
        }
    }
    EXPECT_EQ(seconds, (std::vector<int>{100, 200, 300}));
    EXPECT_EQ(timeouts, std::vector<int>{100});
    EXPECT_EQ(calls, std::vector<std::string>{"taken"});
}

// The tick's caller takes the time-out it raised: once, saying whether the automatic read was
// given up, with the master free when the taking is noted.
TEST_F(TickTest, ATimeOutIsTakenOnceAndSaysWhetherItWasTheAutomaticRead) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic read" : "operator's request");
        calls.clear();
        Send();
        usart.AutoReadPending = automatic ? 1 : 0;
        EXPECT_EQ(TakeTimeout(master, usart, taken), std::nullopt) << "none raised yet";
        Tick(100);
        EXPECT_EQ(TakeTimeout(master, usart, taken), std::optional<bool>(automatic));
        EXPECT_EQ(TakeTimeout(master, usart, taken), std::nullopt) << "taken twice";
        EXPECT_EQ(calls, std::vector<std::string>{"taken"});
        EXPECT_EQ(master.Busy.load(), 0);
        EXPECT_EQ(master.TimedOut.load(), 0);
        EXPECT_EQ(usart.AutoReadPending.load(), 0);
    }
}

TEST_F(TickTest, NoTimeOutWithoutAnOutstandingRequest) {
    Tick(150);
    EXPECT_EQ(master.TimedOut.load(), 0);
}

struct ReleaseCase {
    const char* name;
    uint8_t address;
    int ticks;
    uint8_t busy, writePending;
};
void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class ReleaseTest : public TickTest, public ::testing::WithParamInterface<ReleaseCase> {};

// A broadcast (address 0) gets no reply, so tick 30 ends both its busy state and its write window.
// For a request to address 1, tick 50 closes the write window only; Busy stays up because a reply
// may still come.
TEST_P(ReleaseTest, BroadcastAndWriteWindowsCloseOnTheirTick) {
    master.DeviceAddress = GetParam().address;
    Send();
    master.WritePending = 1;
    Tick(GetParam().ticks);
    EXPECT_EQ(master.Busy.load(), GetParam().busy);
    EXPECT_EQ(master.WritePending.load(), GetParam().writePending);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseTest,
                         ::testing::Values(ReleaseCase{"BroadcastBeforeRelease", 0, 29, 1, 1},
                                           ReleaseCase{"BroadcastReleased", 0, 30, 0, 0},
                                           ReleaseCase{"BroadcastNeverTimesOut", 0, 150, 0, 0},
                                           ReleaseCase{"WriteWindowOpen", 1, 49, 1, 1},
                                           ReleaseCase{"WriteWindowClosed", 1, 50, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TickTest, BroadcastTimesOutNever) {
    master.DeviceAddress = 0;
    Send();
    // Three times the usual time-out. Busy already fell at tick 30, which leaves nothing that
    // could time out.
    Tick(300);
    EXPECT_EQ(master.TimedOut.load(), 0);
}

TEST_F(TickTest, TicksSaturateAtTheCeiling) {
    Tick(kTicksCeiling - 1);
    EXPECT_EQ(master.Ticks.load(), kTicksCeiling - 1);
    // Ticks beyond the ceiling must not wrap the count, since a wrapped count would pass through
    // the windows again.
    Tick(5);
    EXPECT_EQ(master.Ticks.load(), kTicksCeiling);
}

TEST_F(TickTest, SecondFlagIsUpForOneStepEveryHundredTicks) {
    std::vector<int> raisedAt;
    std::vector<int> loweredAt;
    uint8_t previous = 0;
    for (int tick = 1; tick <= 300; ++tick) {
        Tick();
        const uint8_t now = timer.SecondFlag.load();
        if (now && !previous) raisedAt.push_back(tick);
        if (!now && previous) loweredAt.push_back(tick);
        previous = now;
    }
    EXPECT_EQ(raisedAt, (std::vector<int>{100, 200, 300}));
    // The flag raised at 300 would fall at 310, after the loop has ended, hence two entries
    // against three.
    EXPECT_EQ(loweredAt, (std::vector<int>{110, 210}));
}

// The window's path keeps the same rule as the command line's: a time-out taken holds the next
// request until the line has been quiet for the late-reply allowance.
TEST_F(TickTest, ATimeOutTakenHoldsTheNextRequestForTheLateReplyAllowance) {
    Send();
    EXPECT_FALSE(master.Quiet.AfterTimeOut());
    Tick(100);
    ASSERT_TRUE(TakeTimeout(master, usart, {}).has_value());
    EXPECT_TRUE(master.Quiet.AfterTimeOut());
    const auto hold = master.Quiet.HoldBeforeSending(LineQuiet::Clock::now());
    EXPECT_GT(hold, LineQuiet::Clock::duration::zero());
    EXPECT_LE(hold, LineQuiet::Clock::duration(master.Quiet.LateReplyAllowance()));
}

}  // namespace
}  // namespace veltro9
