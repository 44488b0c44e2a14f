// Threaded: run under ThreadSanitizer (CTest label "threaded").

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_serial_library.h"
#include "modbus/receive_assembly.h"
#include "modbus/transaction.h"
#include "modbus/worker.h"

namespace veltro9 {
namespace {

using namespace std::chrono_literals;

// Hook calls recorded across threads; a test waits for the next one without timing it.
class CallLog {
public:
    void Add(std::string call) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }
    // Waits until `count` calls were made; false only if that never happens (a hang guard).
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return calls_.size() >= count; });
    }
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// The backstop is far longer than any test: only COMMUNICATION.Wake can bring a pass.
constexpr std::chrono::milliseconds kNoBackstop = std::chrono::hours(1);

class ThreadedWorker : public ::testing::Test {
protected:
    void Start() {
        worker.Start(timer, master, usart,
                     {[this] { log.Add("read"); },
                      [this](bool automatic) { log.Add(automatic ? "timeout:auto" : "timeout:manual"); },
                      {}},
                     kNoBackstop);
    }

    SYS_TIMER timer;
    USART usart;
    COMMUNICATION master;
    CallLog log;
    WorkerThread worker;
};

// The notification's thread hands the frame it cut to its owner by value, and the request has
// ended by the time the owner's thread takes it.
TEST(ThreadedReceive, TheFrameCutIsHandedToItsOwnerByValue) {
    testing::FakeSerialLibrary library;
    USART usart;
    RegisterImage image;
    COMMUNICATION master;
    master.Attach(library, usart, image);
    master.Busy = 1;
    master.LastStart = 9;
    std::mutex lock;
    std::condition_variable came;
    std::vector<ReplyFrame> replies;
    const auto reply = testing::WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
    library.Feed(reply);
    std::thread notification([&] {
        ReceiveNotify(usart, master, library, "ttyUSB0", {}, {}, [&](ReplyFrame cut) {
            {
                std::lock_guard<std::mutex> held(lock);
                replies.push_back(std::move(cut));
            }
            came.notify_all();
        });
    });
    {
        std::unique_lock<std::mutex> held(lock);
        ASSERT_TRUE(came.wait_for(held, 60s, [&] { return !replies.empty(); }));
        EXPECT_EQ(master.Busy.load(), 0);
        EXPECT_EQ(replies.front().bytes, reply);
        EXPECT_EQ(replies.front().start, 9u);
    }
    notification.join();
}

TEST_F(ThreadedWorker, WakesForATimeOutAndASecondRaisedByTheTick) {
    Start();
    {
        std::lock_guard<std::mutex> lock(master.TransactionLock);
        master.Busy = 1;
        master.Ticks = 0;
    }
    std::thread tick([&] {
        TickRaised raised;
        for (int i = 0; i < 100; ++i) raised = TickWithoutWaking(timer, master);
        ASSERT_TRUE(raised.second && raised.timeout);
        master.Wake.Notify();
    });
    tick.join();
    ASSERT_TRUE(log.WaitFor(2));
    // The time-out is raised before the second, so the worker may take them in one pass or in two.
    std::vector<std::string> calls = log.Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"read", "timeout:manual"}));
}

TEST_F(ThreadedWorker, StopJoinsAnIdleThreadAndStartRunsItAgain) {
    Start();
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    Start();
    EXPECT_TRUE(worker.Running());
    master.TimedOut = 1;
    master.Wake.Notify();
    ASSERT_TRUE(log.WaitFor(1));
    worker.Stop();
    EXPECT_EQ(log.Calls(), std::vector<std::string>{"timeout:manual"});
}

TEST_F(ThreadedWorker, StopFromInsideAHookEndsTheLoopWithoutDeadlock) {
    // Both raised before the loop starts, so its first pass sees them together; raised after, a
    // first pass could take the time-out alone and then both in a second.
    timer.SecondFlag = 1;
    master.TimedOut = 1;
    worker.Start(timer, master, usart,
                 {[&] {
                      worker.Stop();
                      log.Add("read");
                  },
                  [&](bool) {
                      log.Add("timeout");
                      master.TimedOut = 1;  // up again: a loop that went on would report it over and over
                  },
                  {}},
                 kNoBackstop);
    ASSERT_TRUE(log.WaitFor(2));
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"read", "timeout"}));
}

// The owner starts the worker again after a hook stopped it: the ended loop is joined, a new one runs.
TEST_F(ThreadedWorker, StartAfterAStopFromInsideAHookRunsTheLoopAgain) {
    worker.Start(timer, master, usart,
                 {[&] {
                      worker.Stop();
                      log.Add("read");
                  },
                  {}, {}},
                 kNoBackstop);
    timer.SecondFlag = 1;
    master.Wake.Notify();
    ASSERT_TRUE(log.WaitFor(1));
    Start();
    master.TimedOut = 1;
    master.Wake.Notify();
    ASSERT_TRUE(log.WaitFor(2)) << "the worker did not start again";
    worker.Stop();
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"read", "timeout:manual"}));
}

// The UI thread sends reads when free and its tick ages them and takes their time-outs, while the
// notification answers some on its own thread: the one-request rule holds and nothing races.
TEST(ThreadedTransaction, SendsTicksRepliesAndTimeOutsInterleaveSafely) {
    testing::FakeSerialLibrary library;
    USART usart;
    RegisterImage image;
    COMMUNICATION master;
    SYS_TIMER timer;
    usart.PortOpen = 1;
    master.Attach(library, usart, image);
    int timeouts = 0;
    int taken = 0;
    std::atomic<bool> done{false};
    std::thread notification([&] {
        int reply = 0;
        while (!done.load()) {
            if (++reply % 3 != 0) library.Feed(testing::WithCrc({0x01, 0x03, 0x02, 0x00, 0x01}));
            ReceiveNotify(usart, master, library, "ttyUSB0", {}, {}, {});
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        master.SendReadIfFree(0, 3, COMMUNICATION::RequestKind::Operator, nullptr);
        const TickRaised raised = TickWithoutWaking(timer, master);
        if (raised.second) master.SendReadIfFree(8, 16, COMMUNICATION::RequestKind::Automatic, nullptr);
        if (raised.timeout && TakeTimeout(master, usart, [&] { ++taken; })) ++timeouts;
    }
    done = true;
    notification.join();
    EXPECT_FALSE(library.Written().empty());
    EXPECT_LE(usart.ReceiveCount, USART::kReceiveBufferSize);
    EXPECT_EQ(taken, timeouts) << "every time-out taken is reported, and only those";
}

}  // namespace
}  // namespace veltro9
