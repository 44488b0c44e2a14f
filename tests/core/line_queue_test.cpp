#include "modbus/line_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro9 {
namespace {

using State = LineQueue::State;

// The ops queued, one letter each: S a request ended when the line is free again, A one ended by
// its answer, N one that cannot leave on its first try, c a check that passes, x one that says no,
// H a hold. Each action notes its letter and place ("S0") when it runs.
// A pump, with the line free or busy, after the owner said the answer came (a) or let go of the
// hold (r): what the queue is left at, and every action that ran so far.
struct PumpStep {
    bool lineFree;
    char before;  // 'a' Answered, 'r' Release, '-' nothing
    State state;
    const char* ran;
};

struct QueueCase {
    const char* name;
    const char* ops;
    std::vector<PumpStep> pumps;
};

const QueueCase kQueues[] = {
    {"RequestsLeaveOneAtATimeEachOnceTheLineIsFreeAgain", "SS",
     {{true, '-', State::Waiting, "S0"},
      {false, '-', State::Waiting, "S0"},
      {true, '-', State::Waiting, "S0 S1"},
      {true, '-', State::Empty, "S0 S1"}}},
    {"NothingLeavesWhileTheLineIsTaken", "S",
     {{false, '-', State::Waiting, ""}, {true, '-', State::Waiting, "S0"}, {true, '-', State::Empty, "S0"}}},
    {"ChecksRunBetweenRequestsWithoutWaitingForTheLine", "cSc",
     {{true, '-', State::Waiting, "c0 S1"}, {false, '-', State::Waiting, "c0 S1"}, {true, '-', State::Empty, "c0 S1 c2"}}},
    {"ACheckThatSaysNoStopsWhatFollows", "SxS",
     {{true, '-', State::Waiting, "S0"}, {true, '-', State::Stopped, "S0 x1"}}},
    {"ARequestJudgedByItsOwnerEndsAtItsAnswerNotAtAFreeLine", "AS",
     {{true, '-', State::Waiting, "A0"},
      {true, '-', State::Waiting, "A0"},
      {true, 'a', State::Waiting, "A0 S1"},
      {true, '-', State::Empty, "A0 S1"}}},
    {"ARequestThatCouldNotLeaveIsTriedAgain", "NS",
     {{true, '-', State::Waiting, "N0"}, {true, '-', State::Waiting, "N0 N0"}, {true, '-', State::Waiting, "N0 N0 S1"}}},
    {"AHoldBeginsOnceAndKeepsTheQueueUntilReleased", "HS",
     {{false, '-', State::Waiting, ""},
      {true, '-', State::Waiting, "H0"},
      {true, '-', State::Holding, "H0"},
      {false, '-', State::Holding, "H0"},
      {true, 'r', State::Waiting, "H0 S1"}}},
    {"AnAnswerWithNothingAwaitingEndsNothing", "S",
     {{true, 'a', State::Waiting, "S0"}, {false, 'a', State::Waiting, "S0"}, {true, '-', State::Empty, "S0"}}},
};

void PrintTo(const QueueCase& row, std::ostream* out) { *out << row.name; }

class LineQueueTest : public ::testing::TestWithParam<QueueCase> {};

TEST_P(LineQueueTest, PumpsInTurn) {
    bool lineFree = true;
    std::string ran;
    LineQueue queue([&] { return lineFree; });
    const std::string ops = GetParam().ops;
    std::vector<bool> tried(ops.size(), false);
    for (size_t i = 0; i < ops.size(); ++i) {
        const char letter = ops[i];
        const std::string note = std::string(1, letter) + std::to_string(i);
        const auto action = [&ran, &tried, note, letter, i] {
            ran += (ran.empty() ? "" : " ") + note;
            const bool firstTry = !tried[i];
            tried[i] = true;
            if (letter == 'N') return !firstTry;
            return letter != 'x';
        };
        switch (letter) {
            case 'A': queue.Push(LineQueue::SendAndAwait(action)); break;
            case 'c':
            case 'x': queue.Push(LineQueue::Check(action)); break;
            case 'H': queue.Push(LineQueue::Hold(action)); break;
            default: queue.Push(LineQueue::Send(action)); break;
        }
    }
    for (size_t p = 0; p < GetParam().pumps.size(); ++p) {
        const PumpStep& step = GetParam().pumps[p];
        SCOPED_TRACE("pump " + std::to_string(p));
        lineFree = step.lineFree;
        if (step.before == 'a') queue.Answered();
        if (step.before == 'r') queue.Release();
        EXPECT_EQ(queue.Pump(), step.state);
        EXPECT_EQ(ran, step.ran);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineQueueTest, ::testing::ValuesIn(kQueues),
                         [](const auto& info) { return std::string(info.param.name); });

// What an action does to the queue holds: one that stops the work clears it and queues what puts
// things back, which then leaves in its turn; the request out says whether it awaits its answer.
TEST(LineQueue, AnActionMayClearAndRefillTheQueue) {
    bool lineFree = true;
    std::vector<std::string> ran;
    LineQueue queue([&] { return lineFree; });
    queue.Push(LineQueue::SendAndAwait([&] {
        ran.push_back("write");
        return true;
    }));
    queue.Push(LineQueue::Check([&] {
        ran.push_back("stopped");
        queue.Clear();
        queue.Push(LineQueue::Send([&] {
            ran.push_back("put back");
            return true;
        }));
        return false;
    }));
    queue.Push(LineQueue::Send([&] {
        ran.push_back("never");
        return true;
    }));
    EXPECT_EQ(queue.Pump(), State::Waiting);
    EXPECT_TRUE(queue.Awaiting());
    queue.Answered();
    EXPECT_FALSE(queue.Awaiting());
    EXPECT_EQ(queue.Pump(), State::Stopped);
    EXPECT_EQ(queue.Pump(), State::Waiting);
    EXPECT_FALSE(queue.Awaiting()) << "a request ended by the line awaits no answer";
    EXPECT_EQ(queue.Pump(), State::Empty);
    EXPECT_EQ(ran, (std::vector<std::string>{"write", "stopped", "put back"}));
}

}  // namespace
}  // namespace veltro9
