/*
 * Drives QtSerialLibrary against a pseudo-terminal: the library opens the slave side as its port
 * while the test plays the device on the master side, sending, receiving, reading the line
 * settings and closing it to imitate an unplugged adapter. Received bytes reach the test through a
 * notification that runs on the library's I/O thread, so the recorder locks what it collects and
 * the tests poll with WaitFor instead of expecting results at once. The last group builds the
 * library without the fixture, to vary its lifetime against that of the application object.
 */
#include "qt_serial_library.h"

#include <termios.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "test_application.h"
#include "pty_pair.h"

namespace veltro9 {
namespace {

using test::PtyPair;
using test::WaitFor;

using test::MakeApplication;

// Test bytes 1, 8, 15 and so on, modulo 256: index 36 gives 253 and index 37 gives 260, stored as
// 4. As 7 is odd, the first 256 values are all different, so a lost, doubled or swapped byte shows
// up in a comparison.
std::vector<uint8_t> Sequence(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Records what a receive notification took, and whether two of its calls ever overlapped.
class ReceiveRecorder {
public:
    // Each call takes at most `perCall` bytes (0: all that wait); with `echo` it writes them back.
    SerialLibrary::ReceiveNotification Notification(SerialLibrary& library, std::string port,
                                                    int32_t perCall = 0, bool echo = false) {
        // Holds the recorder and the library by reference, so both must live until the library can
        // no longer notify. The port name is copied, as the caller's string may be a temporary.
        return [this, &library, port, perCall, echo](int32_t) {
            // fetch_add returns the count before the call, so anything but 0 means another call is
            // still inside. The flag is never cleared, which keeps a single overlap visible at the
            // end.
            if (active_.fetch_add(1) != 0) overlapped_ = true;
            const int32_t waiting = library.WaitingCount(port);
            // With 32 bytes waiting and a `perCall` of 5 this takes 5 and leaves 27 for later
            // calls. A negative count, as a lost port gives, passes through as negative, and the
            // clamps below turn it into an empty chunk.
            const int32_t wanted = perCall > 0 ? std::min(waiting, perCall) : waiting;
            std::vector<uint8_t> chunk(static_cast<size_t>(std::max(wanted, 0)));
            const int32_t got = library.Read(port, chunk.data(), wanted);
            chunk.resize(static_cast<size_t>(std::max(got, 0)));
            // Runs inside the notification, so a Write that waited for the I/O thread would wait
            // for itself here.
            if (echo) library.Write(port, chunk.data(), static_cast<int32_t>(chunk.size()));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
                ++calls_;
            }
            // Comes last so that reading, echoing and recording all count as part of the call when
            // overlaps are looked for.
            active_.fetch_sub(1);
        };
    }
    // Returns a copy made under the lock, because the I/O thread may append while the test
    // compares.
    std::vector<uint8_t> Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    size_t ByteCount() { return Bytes().size(); }
    int Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    bool Overlapped() const { return overlapped_; }

private:
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    int calls_ = 0;
    // This counter and the flag below are used without holding mutex_, which is why they are
    // atomic.
    std::atomic<int> active_{0};
    std::atomic<bool> overlapped_{false};
};

class QtSerialLibraryTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // working pseudo-terminal.
    void SetUp() override { ASSERT_TRUE(pty_.ok()); }
    void OpenPort() { ASSERT_EQ(library_.Open(port()), 0); }
    const std::string& port() const { return pty_.slavePath(); }
    termios Line() const {
        termios t{};
        tcgetattr(pty_.masterFd(), &t);  // on the master, the slave's settings
        return t;
    }

    // Members are destroyed from the bottom up: the library first, then the recorder, the
    // pseudo-terminal and finally the application object.
    std::unique_ptr<QCoreApplication> app_ = MakeApplication();
    PtyPair pty_;
    ReceiveRecorder recorder_;  // outlives the library, whose thread may still be notifying
    QtSerialLibrary library_;
};

// ---- line settings ----

// A pseudo-terminal carries no parity (the kernel clears it), so the rows check what it keeps:
// the rate and the stop bits, and that every line mode is taken.
struct LineCase {
    const char* name;
    int32_t baudCode;
    int32_t lineMode;
    speed_t speed;
    bool twoStopBits;
};
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Combines the fixture with WithParamInterface, since TestWithParam would bring in testing::Test a
// second time.
class LineSettingTest : public QtSerialLibraryTest, public testing::WithParamInterface<LineCase> {};

TEST_P(LineSettingTest, ReachesTheDevice) {
    OpenPort();
    const LineCase& c = GetParam();
    // SetLine's result alone would not show that the settings arrived, so they are read back from
    // the terminal itself.
    ASSERT_EQ(library_.SetLine(port(), c.baudCode, c.lineMode), 0);
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
}

// Codes 12 to 16 select 9600 to 115200 baud. Modes 3, 11 and 27 must leave one stop bit and mode 7
// must set two. The rates vary between the mode rows, so a leftover setting is less likely to
// pass.
const LineCase kLines[] = {
    {"Baud9600_8N1", 12, 3, B9600, false},
    {"Baud19200_8N1", 13, 3, B19200, false},
    {"Baud38400_8N1", 14, 3, B38400, false},
    {"Baud57600_8N1", 15, 3, B57600, false},
    {"Baud115200_8N1", 16, 3, B115200, false},
    {"EvenParity_8E1", 12, 11, B9600, false},
    {"OddParity_8O1", 13, 27, B19200, false},
    {"TwoStopBits_8N2", 14, 7, B38400, true},
};
INSTANTIATE_TEST_SUITE_P(Codes, LineSettingTest, testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtSerialLibraryTest, AdapterDefaultCodeKeepsTheRate) {
    OpenPort();
    // Starts from 38400 baud with one stop bit. The next call must keep the rate yet still apply
    // its line mode, which the second stop bit proves.
    ASSERT_EQ(library_.SetLine(port(), 14, 3), 0);
    ASSERT_EQ(library_.SetLine(port(), 11, 7), 0);
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

struct BadLineCase {
    const char* name;
    int32_t baudCode;
    int32_t lineMode;
};
void PrintTo(const BadLineCase& c, std::ostream* out) { *out << c.name; }

class BadLineCodeTest : public QtSerialLibraryTest,
                        public testing::WithParamInterface<BadLineCase> {};

TEST_P(BadLineCodeTest, FailsAndChangesNothing) {
    OpenPort();
    // The starting point, 19200 baud with two stop bits, is asked for by no row, so a half-applied
    // request would be noticed.
    ASSERT_EQ(library_.SetLine(port(), 13, 7), 0);
    EXPECT_NE(library_.SetLine(port(), GetParam().baudCode, GetParam().lineMode), 0);
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

// Codes 10 and 17 lie just outside the accepted 11 to 16. The other rows pair a usable rate code
// with a bad mode: if {16, 0} set the rate before checking the mode, the test would read 115200
// instead of 19200.
const BadLineCase kBadLines[] = {
    {"BaudCodeBelowTable", 10, 3},
    {"BaudCodeAboveTable", 17, 27},
    {"LineModeZero", 16, 0},
    {"LineModeUnknown", 12, 5},
    {"AdapterDefaultWithUnknownMode", 11, 8},
};
INSTANTIATE_TEST_SUITE_P(Codes, BadLineCodeTest, testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- open and close ----

TEST_F(QtSerialLibraryTest, OpenSetUpAndCloseSucceedOnAPresentDevice) {
    OpenPort();
    EXPECT_EQ(library_.SetLine(port(), 12, 3), 0);
    EXPECT_EQ(library_.SetTimeouts(port(), 600, 600), 0);
    EXPECT_EQ(library_.SetReceiveNotification(port(), [](int32_t) {}, 1), 0);
    EXPECT_EQ(library_.WaitingCount(port()), 0);
    EXPECT_EQ(library_.Close(port()), 0);
    // The first Close gives the port up, so the second finds nothing open under that name and must
    // report it.
    EXPECT_NE(library_.Close(port()), 0);
}

TEST_F(QtSerialLibraryTest, MissingOrUnsuitableDevicesDoNotOpen) {
    // /dev/null exists and can be opened as a file but is no terminal, so existence is not enough.
    // The Close in the loop checks that a failed Open leaves no half-open port behind.
    for (const char* name : {"COM0", "ttyVELTRO9-missing", "/dev/pts/999999", "/dev/null", "", " "}) {
        SCOPED_TRACE(name);
        EXPECT_NE(library_.Open(name), 0);
        EXPECT_NE(library_.Close(name), 0);
    }
}

TEST_F(QtSerialLibraryTest, DeviceIsOpenedExclusively) {
    OpenPort();
    // The same library refuses its own second Open; the separate instance below shows that the
    // device itself is locked, not just a name in one object's list.
    EXPECT_NE(library_.Open(port()), 0);
    QtSerialLibrary other;
    EXPECT_NE(other.Open(port()), 0) << "a second opener must be kept out";
    // The other instance opens straight afterwards, so Close must have released the device by the
    // time it returns.
    ASSERT_EQ(library_.Close(port()), 0);
    EXPECT_EQ(other.Open(port()), 0);
}

struct ClosedPortCall {
    const char* name;
    std::function<int32_t(SerialLibrary&, const std::string&)> call;
    // True for calls whose result is a byte count: 0 or more is a valid answer there, so failure
    // has to be below zero. The others return a status, where anything but 0 is failure.
    bool negative;
};
void PrintTo(const ClosedPortCall& c, std::ostream* out) { *out << c.name; }

class ClosedPortTest : public QtSerialLibraryTest,
                       public testing::WithParamInterface<ClosedPortCall> {};

// OpenPort is left out on purpose: the device is present, so the failure can only come from the
// port not being open in the library.
TEST_P(ClosedPortTest, Fails) {
    const int32_t result = GetParam().call(library_, port());
    if (GetParam().negative)
        EXPECT_LT(result, 0);
    else
        EXPECT_NE(result, 0);
}

// At namespace scope so that the lambdas below can use it without a capture, and not const because
// Read needs a buffer it may write to.
uint8_t gBytes[4] = {1, 2, 3, 4};
const ClosedPortCall kClosedPortCalls[] = {
    {"SetLine", [](SerialLibrary& l, const std::string& p) { return l.SetLine(p, 12, 3); }, false},
    {"SetTimeouts",
     [](SerialLibrary& l, const std::string& p) { return l.SetTimeouts(p, 600, 600); }, false},
    {"SetReceiveNotification",
     [](SerialLibrary& l, const std::string& p) {
         return l.SetReceiveNotification(p, [](int32_t) {}, 1);
     },
     false},
    {"WaitingCount", [](SerialLibrary& l, const std::string& p) { return l.WaitingCount(p); },
     true},
    {"Read", [](SerialLibrary& l, const std::string& p) { return l.Read(p, gBytes, 4); }, true},
    {"Write", [](SerialLibrary& l, const std::string& p) { return l.Write(p, gBytes, 4); }, true},
    {"Close", [](SerialLibrary& l, const std::string& p) { return l.Close(p); }, false},
};
INSTANTIATE_TEST_SUITE_P(Calls, ClosedPortTest, testing::ValuesIn(kClosedPortCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtSerialLibraryTest, BadBuffersAreRefused) {
    OpenPort();
    EXPECT_LT(library_.Read(port(), nullptr, 4), 0);
    EXPECT_LT(library_.Read(port(), gBytes, -1), 0);
    EXPECT_LT(library_.Write(port(), nullptr, 4), 0);
    EXPECT_LT(library_.Write(port(), gBytes, -1), 0);
    // Zero bytes is a valid request that succeeds with a count of 0, unlike the null pointer and
    // the negative length above.
    EXPECT_EQ(library_.Write(port(), gBytes, 0), 0);
}

// ---- data ----

TEST_F(QtSerialLibraryTest, WritesReachTheDeviceInOrder) {
    OpenPort();
    const std::vector<uint8_t> frame = Sequence(40);
    EXPECT_EQ(library_.Write(port(), frame.data(), 8), 8);
    EXPECT_EQ(library_.Write(port(), frame.data() + 8, 32), 32);
    EXPECT_EQ(pty_.Receive(frame.size()), frame);
}

// Far more than a pseudo-terminal holds while nobody reads it: what the device cannot take at
// once waits, and the writes after it wait behind it.
TEST_F(QtSerialLibraryTest, WritesBeyondWhatTheDeviceHoldsArriveWholeAndInOrder) {
    OpenPort();
    // 600 frames of 500 bytes make 300,000 bytes, and nothing is read until all of them are
    // written. A Write that blocked until the device had room would hang in the loop.
    constexpr size_t kFrames = 600, kFrameBytes = 500;
    std::vector<uint8_t> sent;
    for (size_t i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> frame(kFrameBytes, static_cast<uint8_t>(i));
        // The filler repeats every 256 frames, so the first byte carries the high part of the
        // index: frames 44 and 300 are both filled with 44 but begin with 0 and 1. A frame out of
        // place is therefore seen.
        frame.front() = static_cast<uint8_t>(i >> 8);
        ASSERT_EQ(library_.Write(port(), frame.data(), int32_t(frame.size())), int32_t(frame.size()));
        sent.insert(sent.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(pty_.Receive(sent.size()), sent);
}

TEST_F(QtSerialLibraryTest, WritesFromSeveralThreadsKeepEachThreadsOrder) {
    OpenPort();
    constexpr int kPerThread = 200;
    auto writer = [this](uint8_t tag) {
        for (int i = 0; i < kPerThread; ++i) {
            // Tag and counter go out in a single Write, which must reach the device unbroken.
            // Counters stay below 200 and so never wrap in a byte.
            const uint8_t pair[2] = {tag, static_cast<uint8_t>(i)};
            library_.Write(port(), pair, 2);
        }
    };
    std::thread first(writer, uint8_t{0xA1});
    std::thread second(writer, uint8_t{0xB2});
    first.join();
    second.join();
    // Two threads times 200 pairs times 2 bytes gives 800.
    const std::vector<uint8_t> got = pty_.Receive(4 * kPerThread);
    ASSERT_EQ(got.size(), size_t{4 * kPerThread});
    int next[2] = {0, 0};
    // Steps by whole pairs: if one were split by the other thread, a byte that is not a tag would
    // turn up at an even position. How the two threads interleave is left open; each tag's counter
    // just has to rise by one.
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        const int writerIndex = got[i] == 0xA1 ? 0 : 1;
        ASSERT_TRUE(got[i] == 0xA1 || got[i] == 0xB2) << "pairs were torn at " << i;
        EXPECT_EQ(got[i + 1], static_cast<uint8_t>(next[writerIndex]++));
    }
}

struct ArrivalCase {
    const char* name;
    size_t pieceSize;  // bytes per write on the device side
    int32_t perCall;   // bytes the notification takes per call, 0 = all waiting
};
void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

class NotificationTest : public QtSerialLibraryTest,
                         public testing::WithParamInterface<ArrivalCase> {};

TEST_P(NotificationTest, DeliversEveryByteOnceAndInOrder) {
    OpenPort();
    // Registered before anything is sent, so every byte here arrives with the notification already
    // in place.
    ASSERT_EQ(library_.SetReceiveNotification(
                  port(), recorder_.Notification(library_, port(), GetParam().perCall), 1),
              0);
    const std::vector<uint8_t> sent = Sequence(96);
    for (size_t at = 0; at < sent.size(); at += GetParam().pieceSize) {
        const size_t end = std::min(sent.size(), at + GetParam().pieceSize);
        ASSERT_TRUE(pty_.Send({sent.begin() + at, sent.begin() + end}));
    }
    ASSERT_TRUE(WaitFor([&] { return recorder_.ByteCount() >= sent.size(); }));
    EXPECT_EQ(recorder_.Bytes(), sent);
    EXPECT_FALSE(recorder_.Overlapped());
    // Nothing may be left over, also when each call took less than what was waiting.
    EXPECT_EQ(library_.WaitingCount(port()), 0);
}

// In the rows with a limit per call, bytes remain after a call although no new ones may arrive.
// The library has to call again for the rest, or the wait for all 96 would fail.
const ArrivalCase kArrivals[] = {
    {"InOnePiece", 96, 0},
    {"OneByteAtATime", 1, 0},
    {"TakingOneBytePerCall", 96, 1},
    {"TakingFewerThanWaiting", 32, 5},
};
INSTANTIATE_TEST_SUITE_P(Arrivals, NotificationTest, testing::ValuesIn(kArrivals),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply announced by its length: however it arrives, every byte is notified, in order, and a
// reply shorter than announced (an exception, a silent driver's half frame) is not held back.
struct ExpectedReplyCase {
    const char* name;
    int32_t expected;
    std::vector<size_t> pieces;  // sizes written on the device side, a pause between them
};
void PrintTo(const ExpectedReplyCase& c, std::ostream* out) { *out << c.name; }

class ExpectedReplyTest : public QtSerialLibraryTest,
                          public testing::WithParamInterface<ExpectedReplyCase> {};

TEST_P(ExpectedReplyTest, EveryByteIsNotifiedInOrder) {
    OpenPort();
    ASSERT_EQ(library_.SetLine(port(), 16, 3), 0);  // 115200 baud: a character is 87 us
    ASSERT_EQ(library_.SetReceiveNotification(port(), recorder_.Notification(library_, port()), 1), 0);
    const uint8_t request[] = {1, 3, 0, 8, 0, 16, 0, 0};
    // Announced before the request is written, since the reply could otherwise start arriving
    // before the library knows its length.
    library_.ExpectReply(port(), GetParam().expected);
    ASSERT_EQ(library_.Write(port(), request, sizeof request), int32_t(sizeof request));
    // Takes the request off the line first, as a real device would before it answers.
    ASSERT_EQ(pty_.Receive(sizeof request).size(), sizeof request);
    size_t total = 0;
    for (const size_t piece : GetParam().pieces) total += piece;
    const std::vector<uint8_t> reply = Sequence(total);
    size_t at = 0;
    for (const size_t piece : GetParam().pieces) {
        ASSERT_TRUE(pty_.Send({reply.begin() + long(at), reply.begin() + long(at + piece)}));
        at += piece;
        // Keeps the pieces apart: one millisecond is roughly 11 characters at 87 us each.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitFor([&] { return recorder_.ByteCount() >= total; }));
    EXPECT_EQ(recorder_.Bytes(), reply);
    EXPECT_FALSE(recorder_.Overlapped());
}

// An announced length is a hint and not a limit. With 8 announced and 28 sent all 28 must come
// through, and with 37 announced and 5 sent the 5 must still be delivered although the rest never
// arrives.
const ExpectedReplyCase kExpectedReplies[] = {
    {"WholeReplyAtOnce", 37, {37}},
    {"ReplyInUsbFramePieces", 37, {11, 11, 11, 4}},
    {"ShorterReplyThanAnnounced", 37, {5}},
    {"HalfAReplyThenSilence", 37, {11, 7}},
    {"LongerThanAnnounced", 8, {8, 20}},
    {"NoReplyAnnounced", 0, {3, 3}},
};
INSTANTIATE_TEST_SUITE_P(Replies, ExpectedReplyTest, testing::ValuesIn(kExpectedReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtSerialLibraryTest, NotificationTakingOneByteIsCalledForEachByte) {
    OpenPort();
    ASSERT_EQ(library_.SetReceiveNotification(port(), recorder_.Notification(library_, port(), 1), 1),
              0);
    ASSERT_TRUE(pty_.Send(Sequence(16)));
    ASSERT_TRUE(WaitFor([&] { return recorder_.ByteCount() >= 16; }));
    // At least 16, not exactly: a call that finds nothing waiting adds to the count without adding
    // a byte.
    EXPECT_GE(recorder_.Calls(), 16);
}

TEST_F(QtSerialLibraryTest, BytesWaitingBeforeRegistrationAreNotified) {
    OpenPort();
    ASSERT_TRUE(pty_.Send(Sequence(5)));
    // Waits until the library itself holds all 5 bytes. Registration alone must then trigger the
    // notification, because no further arrival will.
    ASSERT_TRUE(WaitFor([&] { return library_.WaitingCount(port()) == 5; }));
    ASSERT_EQ(library_.SetReceiveNotification(port(), recorder_.Notification(library_, port()), 1), 0);
    ASSERT_TRUE(WaitFor([&] { return recorder_.ByteCount() >= 5; }));
    EXPECT_EQ(recorder_.Bytes(), Sequence(5));
}

TEST_F(QtSerialLibraryTest, NotificationCanAnswerFromTheIoThread) {
    OpenPort();
    ASSERT_EQ(library_.SetReceiveNotification(
                  port(), recorder_.Notification(library_, port(), 0, /*echo=*/true), 1),
              0);
    ASSERT_TRUE(pty_.Send(Sequence(12)));
    // Passes only if the Write made inside the notification gets out, as the test itself writes
    // nothing to the port.
    EXPECT_EQ(pty_.Receive(12), Sequence(12));
}

// ---- a line that floods the port ----

// Many times the limit arrives while nothing takes it: what waits stays within the limit, and the
// bytes kept are the newest ones.
TEST_F(QtSerialLibraryTest, AFloodKeepsOnlyTheNewestBytesUpToTheLimit) {
    OpenPort();
    std::vector<uint8_t> flood(16 * size_t(QtSerialLibrary::kReadBufferLimit));
    // A xorshift generator with a fixed seed, so each run sends the same bytes; the state must not
    // be 0, which would stay 0 forever. A simple counter repeats every 256 bytes and could match
    // at a wrong offset, hiding that older bytes had been kept.
    uint32_t state = 0x2545F491u;
    for (uint8_t& byte : flood) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    // Sent in pieces of 1024, which fit the flood exactly as long as the read limit is a multiple
    // of 64.
    for (size_t at = 0; at < flood.size(); at += 1024)
        ASSERT_TRUE(pty_.Send({flood.begin() + long(at), flood.begin() + long(at + 1024)}));
    // Settled: the count has stopped changing.
    int32_t waiting = -1;
    // Two counts taken 100 ms apart must agree and be above zero, so neither an empty buffer nor
    // an error code passes as settled.
    ASSERT_TRUE(WaitFor([&] {
        const int32_t before = library_.WaitingCount(port());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waiting = library_.WaitingCount(port());
        return waiting > 0 && waiting == before;
    }));
    ASSERT_LE(waiting, QtSerialLibrary::kReadBufferLimit);
    std::vector<uint8_t> kept(size_t(waiting), 0);
    ASSERT_EQ(library_.Read(port(), kept.data(), waiting), waiting);
    // Compares with the tail of the flood: dropping the newest bytes instead of the oldest would
    // leave its beginning here.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), flood.end() - waiting));
}

// ---- a device that vanishes ----

TEST_F(QtSerialLibraryTest, VanishedDeviceFailsQuietlyClosesAndCanBeReplaced) {
    OpenPort();
    ASSERT_EQ(library_.SetReceiveNotification(port(), recorder_.Notification(library_, port()), 1), 0);
    const std::string oldPort = port();
    // Closing the master hangs up the slave, which is how the library sees the device disappear.
    pty_.CloseMaster();
    // The loss shows as a negative count rather than 0, so a caller can tell a dead port from a
    // quiet one.
    ASSERT_TRUE(WaitFor([&] { return library_.WaitingCount(oldPort) < 0; }));
    uint8_t buffer[4] = {};
    EXPECT_LT(library_.Read(oldPort, buffer, 4), 0);
    EXPECT_LT(library_.Write(oldPort, buffer, 4), 0);
    EXPECT_NE(library_.SetLine(oldPort, 12, 3), 0);
    // A lost port stays registered until it is closed, so the first Close succeeds and only the
    // second fails.
    EXPECT_EQ(library_.Close(oldPort), 0);
    EXPECT_NE(library_.Close(oldPort), 0);

    PtyPair replacement;
    ASSERT_TRUE(replacement.ok());
    ASSERT_EQ(library_.Open(replacement.slavePath()), 0);
    ASSERT_EQ(library_.SetReceiveNotification(replacement.slavePath(),
                                              recorder_.Notification(library_, replacement.slavePath()),
                                              1),
              0);
    ASSERT_TRUE(replacement.Send({0x5A}));
    ASSERT_TRUE(WaitFor([&] { return recorder_.ByteCount() >= 1; }));
    // The recorder served the old port too, so an exact match also shows that the loss delivered
    // no stray bytes.
    EXPECT_EQ(recorder_.Bytes(), std::vector<uint8_t>{0x5A});
}

TEST_F(QtSerialLibraryTest, VanishedDeviceIsAnnouncedOnceOnTheIoThread) {
    OpenPort();
    ASSERT_EQ(library_.SetReceiveNotification(port(), recorder_.Notification(library_, port()), 1), 0);
    std::atomic<int> announced{0};
    std::atomic<bool> onIoThread{false};
    const auto caller = std::this_thread::get_id();
    ASSERT_EQ(library_.SetLossNotification(port(), [&] {
        // The thread check is stored before the counter goes up. Once the test sees the counter
        // above 0, the flag is already set.
        onIoThread = std::this_thread::get_id() != caller;
        ++announced;
    }), 0);
    pty_.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return announced.load() > 0; }));
    uint8_t buffer[4] = {};
    library_.Write(port(), buffer, 4);  // a later failing write is no second loss
    // Leaves time for a second announcement to show itself; checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(announced.load(), 1);
    EXPECT_TRUE(onIoThread.load());
    EXPECT_EQ(library_.Close(port()), 0);
    EXPECT_NE(library_.SetLossNotification(port(), [] {}), 0) << "a closed port takes no notification";
}

TEST_F(QtSerialLibraryTest, WriteAfterTheDeviceVanishedFails) {
    OpenPort();
    pty_.CloseMaster();
    const std::vector<uint8_t> frame = Sequence(8);
    // Polls because a write may still be accepted until the library has noticed the loss.
    ASSERT_TRUE(WaitFor([&] { return library_.Write(port(), frame.data(), 8) < 0; }));
    EXPECT_EQ(library_.Close(port()), 0);
}

// ---- lifetime around the application object ----

TEST(QtSerialLibraryLifetime, BuiltBeforeTheApplicationAndClosedAfterIt) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ReceiveRecorder recorder;
    // Created before the application object and closed after it is gone, so neither the library's
    // thread nor its Close may depend on one existing.
    auto library = std::make_unique<QtSerialLibrary>();
    auto app = MakeApplication();
    ASSERT_EQ(library->Open(pty.slavePath()), 0);
    ASSERT_EQ(library->SetReceiveNotification(pty.slavePath(),
                                              recorder.Notification(*library, pty.slavePath()), 1),
              0);
    ASSERT_TRUE(pty.Send(Sequence(3)));
    ASSERT_TRUE(WaitFor([&] { return recorder.ByteCount() >= 3; }));
    // The port is still open with a notification registered when the application object goes away.
    app.reset();
    EXPECT_EQ(library->Close(pty.slavePath()), 0);
    library.reset();
}

TEST(QtSerialLibraryLifetime, DestroyedAfterTheApplicationWithThePortStillOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto app = MakeApplication();
    auto library = std::make_unique<QtSerialLibrary>();
    ASSERT_EQ(library->Open(pty.slavePath()), 0);
    app.reset();
    // No Close comes first: the destructor has to stop the I/O thread and release the device by
    // itself. The exclusive open below would fail if it had not.
    library.reset();
    QtSerialLibrary next;
    EXPECT_EQ(next.Open(pty.slavePath()), 0) << "the destructor must have released the device";
}

// No QCoreApplication exists in this test, so the write has to be carried out without an event
// loop run by the caller.
TEST(QtSerialLibraryLifetime, WorksWithoutAnyApplicationForOpenWriteAndClose) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QtSerialLibrary library;
    EXPECT_NE(library.Open("ttyVELTRO9-missing"), 0);
    ASSERT_EQ(library.Open(pty.slavePath()), 0);
    EXPECT_EQ(library.SetLine(pty.slavePath(), 16, 3), 0);
    const std::vector<uint8_t> frame = Sequence(8);
    EXPECT_EQ(library.Write(pty.slavePath(), frame.data(), 8), 8);
    EXPECT_EQ(pty.Receive(8), frame);
    EXPECT_EQ(library.Close(pty.slavePath()), 0);
}

// Covers destruction when no port was ever opened; a crash or a hang would be the failure.
TEST(QtSerialLibraryLifetime, NeverUsedLibraryIsDestroyedQuietly) { QtSerialLibrary library; }

}  // namespace
}  // namespace veltro9
