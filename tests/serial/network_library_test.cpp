// The network ports of the serial library against a TCP peer in the test: framing, the thread
// rules of the contract, a dropped connection and a flood.

#include "network_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_application.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "gateway_process.h"
#include "pty_pair.h"

namespace veltro9 {
namespace {

using Bytes = std::vector<uint8_t>;
using test::WaitFor;

using test::MakeApplication;

// A gateway played by the test: it listens on a free port of 127.0.0.1 and takes one connection
// at a time.
class Peer {
public:
    // The port number is filled in by the call that opens the listener. port_ must stay declared
    // before listener_: members are initialized in declaration order, so the other way round its
    // "= 0" would wipe out the number and Address() would name port 0.
    Peer() : listener_(sim::test::ListenOnLoopback(port_)) {}
    ~Peer() {
        Hang();
        ::close(listener_);
    }
    std::string Address(const char* scheme) const { return scheme + std::string("127.0.0.1:") + std::to_string(port_); }
    // Blocks until a connection is waiting. The kernel completes the handshake on the listener's
    // behalf, so the library's Open can succeed before this is called, and the tests rely on that
    // order. The old descriptor is overwritten, so call Hang() before accepting a second
    // connection.
    void Accept() { client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    // Ends the connection but leaves the listener open, so the same address can be dialled again.
    // The -1 makes a repeated call, such as the destructor's, do nothing.
    void Hang() {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }
    // MSG_NOSIGNAL turns a send on a broken connection into an error return; without it SIGPIPE
    // would end the whole test program.
    void Send(const Bytes& bytes) { ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Exactly `count` bytes, or what came before the peer was quiet for a second.
    Bytes Receive(size_t count) {
        Bytes got;
        pollfd readable{client_, POLLIN, 0};
        // The one-second limit starts afresh with each chunk, so a slow but steady sender is read
        // to the end.
        while (got.size() < count && ::poll(&readable, 1, 1000) > 0) {
            uint8_t chunk[512];
            // Capped at what is still missing: bytes beyond `count` stay in the socket for the
            // next Receive.
            const ssize_t n = ::recv(client_, chunk, std::min(sizeof chunk, count - got.size()), 0);
            // A closed connection also polls as readable, with recv giving 0; without this exit
            // the loop would spin forever.
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    uint16_t port_ = 0;
    int listener_ = -1;
    int client_ = -1;
};

// Takes the frame by value and appends the CRC low byte first, as Modbus RTU sends it. The CRC is
// computed before either byte is added, so it covers the frame alone: 5 bytes in, 7 out.
Bytes WithCrc(Bytes frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

class NetworkLibraryTest : public testing::Test {
protected:
    void Open(const char* scheme) {
        port_ = peer_.Address(scheme);
        ASSERT_EQ(library_.Open(port_), 0) << library_.OpenError(port_);
        peer_.Accept();
    }
    // What the notifications took, in order.
    SerialLibrary::ReceiveNotification Recorder() {
        // Runs on the library's thread. Both calls can return a negative number once the
        // connection is lost, and cast to size_t that would be an enormous size, hence the max
        // with 0. The chunk is then cut to what Read really delivered.
        return [this](int32_t) {
            Bytes chunk(size_t(std::max(library_.WaitingCount(port_), 0)));
            chunk.resize(size_t(std::max(library_.Read(port_, chunk.data(), int32_t(chunk.size())), 0)));
            std::lock_guard<std::mutex> lock(mutex_);
            taken_.insert(taken_.end(), chunk.begin(), chunk.end());
        };
    }
    Bytes Taken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return taken_;
    }

    std::unique_ptr<QCoreApplication> app_ = MakeApplication();
    Peer peer_;
    std::mutex mutex_;
    Bytes taken_;
    std::string port_;
    NetworkLibrary library_;  // last: its thread stops before what its notifications use goes
};

TEST_F(NetworkLibraryTest, ModbusTcpSendsMbapAndGivesBackOnlyTheAwaitedReplyAsRtu) {
    ASSERT_NO_FATAL_FAILURE(Open("tcp://"));
    ASSERT_EQ(library_.SetReceiveNotification(port_, Recorder(), 0), 0);
    const auto request = BuildReadRegisters(1, 0, 1);
    ASSERT_EQ(library_.Write(port_, request.data(), int32_t(request.size())), int32_t(request.size()));
    // Transaction 1, protocol 0, then length 6: the unit byte plus the 5 bytes of function, start
    // and count. Write still reports the size of the RTU request it was given, CRC included, not
    // these 12 bytes.
    EXPECT_EQ(peer_.Receive(12), (Bytes{0, 1, 0, 0, 0, 6, 1, 0x03, 0, 0, 0, 1}));
    // Transaction 0 does not match the request's 1. Its value 7 differs from the awaited 9, so the
    // bytes taken show which reply got through; as it is sent first, it has been dealt with by the
    // time the second arrives.
    peer_.Send({0, 0, 0, 0, 0, 5, 1, 0x03, 0x02, 0x00, 0x07});  // an older transaction's
    peer_.Send({0, 1, 0, 0, 0, 5, 1, 0x03, 0x02, 0x00, 0x09});
    ASSERT_TRUE(WaitFor([&] { return Taken().size() >= 7; }));
    EXPECT_EQ(Taken(), WithCrc({1, 0x03, 0x02, 0x00, 0x09}));
    EXPECT_EQ(library_.DroppedReplies(port_), 1u);
}

// What the library says a write will put on the connection is what the gateway gets: over tcp://
// the MBAP frame with the next transaction id, over rtu+tcp:// the frame as it is.
TEST_F(NetworkLibraryTest, WhatAWriteWillPutOnTheConnectionIsWhatTheGatewayGets) {
    for (const char* scheme : {"tcp://", "rtu+tcp://"}) {
        SCOPED_TRACE(scheme);
        ASSERT_NO_FATAL_FAILURE(Open(scheme));
        for (const uint16_t start : {0, 8}) {
            const auto built = BuildReadRegisters(1, start, 1);
            const Bytes request(built.begin(), built.end());
            const Bytes expected = library_.OnTheWire(port_, request);
            EXPECT_EQ(expected.size(), std::string(scheme) == "tcp://" ? 12u : request.size());
            ASSERT_EQ(library_.Write(port_, request.data(), int32_t(request.size())), int32_t(request.size()));
            EXPECT_EQ(peer_.Receive(expected.size()), expected);
        }
        library_.Close(port_);
        peer_.Hang();
    }
}

// The master writes while holding the lock its receive notification takes: a write that waited
// for the I/O thread would never return.
TEST_F(NetworkLibraryTest, AWriteWhileTheNotificationWaitsForTheWritersLockGoesOut) {
    ASSERT_NO_FATAL_FAILURE(Open("rtu+tcp://"));
    std::mutex transactionLock;
    std::atomic<bool> notified{false};
    ASSERT_EQ(library_.SetReceiveNotification(
                  port_,
                  [&](int32_t) {
                      // Set before locking, so the test can tell that the notification has begun
                      // while the lock is still held against it.
                      notified = true;
                      std::lock_guard<std::mutex> lock(transactionLock);
                      Bytes sink(size_t(std::max(library_.WaitingCount(port_), 0)));
                      library_.Read(port_, sink.data(), int32_t(sink.size()));
                  },
                  0),
              0);
    {
        // Locked before the peer sends, otherwise the notification could run through before the
        // write is tried.
        std::lock_guard<std::mutex> lock(transactionLock);
        peer_.Send({0x55});
        ASSERT_TRUE(WaitFor([&] { return notified.load(); }));
        const Bytes request{1, 2, 3};
        EXPECT_EQ(library_.Write(port_, request.data(), 3), 3);
    }
    EXPECT_EQ(peer_.Receive(3), (Bytes{1, 2, 3}));
}

TEST_F(NetworkLibraryTest, ADroppedConnectionIsAnnouncedOnceAndCanBeMadeAgain) {
    ASSERT_NO_FATAL_FAILURE(Open("rtu+tcp://"));
    std::atomic<int> losses{0};
    ASSERT_EQ(library_.SetLossNotification(port_, [&] { ++losses; }), 0);
    peer_.Hang();
    ASSERT_TRUE(WaitFor([&] { return losses.load() > 0; }));
    EXPECT_LT(library_.WaitingCount(port_), 0);
    const Bytes request{1, 2, 3};
    EXPECT_LT(library_.Write(port_, request.data(), 3), 0);
    // A lost port still counts as open until it is closed, so this succeeds and clears the way for
    // the second Open.
    EXPECT_EQ(library_.Close(port_), 0);
    ASSERT_EQ(library_.Open(port_), 0);
    peer_.Accept();
    EXPECT_EQ(library_.Write(port_, request.data(), 3), 3);
    EXPECT_EQ(peer_.Receive(3), request);
    // Checked last, so that a second announcement from the failed write, the close or the
    // reopening would show.
    EXPECT_EQ(losses.load(), 1);
}

TEST_F(NetworkLibraryTest, AFloodKeepsOnlyTheNewestBytesUpToTheLimit) {
    ASSERT_NO_FATAL_FAILURE(Open("rtu+tcp://"));
    Bytes flood(64 * 1024);
    for (size_t i = 0; i < flood.size(); ++i) flood[i] = uint8_t(i);
    peer_.Send(flood);
    ASSERT_TRUE(WaitFor([&] { return library_.WaitingCount(port_) == NetworkLibrary::kReadBufferLimit; }))
        << library_.WaitingCount(port_);
    // The newest are kept: once the flood has all come, they end with its last byte.
    Bytes kept;
    // Each pass empties the buffer and makes room for more of the flood, so several may be needed.
    // An empty pass leaves `kept` alone. The last byte is 65535 mod 256 = 255.
    ASSERT_TRUE(WaitFor([&] {
        Bytes chunk(size_t(std::max(library_.WaitingCount(port_), 0)));
        chunk.resize(size_t(std::max(library_.Read(port_, chunk.data(), int32_t(chunk.size())), 0)));
        EXPECT_LE(chunk.size(), size_t(NetworkLibrary::kReadBufferLimit));
        if (!chunk.empty()) kept = chunk;
        return !kept.empty() && kept.back() == flood.back();
    }));
}

TEST_F(NetworkLibraryTest, OpenFailuresSayWhy) {
    const std::string refusing = "tcp://127.0.0.1:1";
    EXPECT_NE(library_.Open(refusing), 0);
    EXPECT_FALSE(library_.OpenError(refusing).empty());
    EXPECT_NE(library_.Open("tcp://"), 0);
    EXPECT_FALSE(library_.OpenError("tcp://").empty());
    // A failed open leaves nothing behind to close.
    EXPECT_NE(library_.Close(refusing), 0);
}

// --- Opening in the background ------------------------------------------------------------------

// What a background open said, from whichever thread said it.
class OpenOutcome {
public:
    SerialLibrary::OpenDone Recorder() {
        return [this](int32_t result) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Collected in a list rather than a single value, so that a second call would show as
            // an extra entry. The recorder holds `this`: the outcome must outlive the open it
            // records.
            results_.push_back(result);
        };
    }
    std::vector<int32_t> Results() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    bool Said() { return WaitFor([&] { return !Results().empty(); }); }

private:
    std::mutex mutex_;
    std::vector<int32_t> results_;
};

TEST_F(NetworkLibraryTest, ABackgroundOpenSaysOnceHowItWentAndAnAcceptedOneWorks) {
    const struct {
        const char* name;
        std::string port;
        int32_t result;
    } cases[] = {
        {"accepted", peer_.Address("rtu+tcp://"), 0},
        {"refused", "tcp://127.0.0.1:1", -1},
        {"malformed", "tcp://", -1},
    };
    for (const auto& c : cases) {
        OpenOutcome outcome;
        library_.OpenInBackground(c.port, outcome.Recorder());
        ASSERT_TRUE(outcome.Said()) << c.name;
        EXPECT_EQ(outcome.Results(), std::vector<int32_t>{c.result}) << c.name;
        EXPECT_EQ(library_.OpenError(c.port).empty(), c.result == 0) << c.name << ": " << library_.OpenError(c.port);
    }
    // The accepted port has stayed open through the two failed attempts; its connection has been
    // waiting in the listener's queue until this Accept.
    port_ = cases[0].port;
    peer_.Accept();
    const Bytes request{1, 2, 3};
    EXPECT_EQ(library_.Write(port_, request.data(), 3), 3);
    EXPECT_EQ(peer_.Receive(3), request);
}

// Until the gateway accepts, the port is not usable; the attempt ends at the connect limit, or
// at once when the port is closed, and either way is said once.
TEST_F(NetworkLibraryTest, AGatewayThatNeverAcceptsIsGivenUpAtTheLimitOrAtAClose) {
    for (const bool closed : {false, true}) {
        sim::test::SilentGateway gateway;
        const std::string port = gateway.Address();
        OpenOutcome outcome;
        library_.OpenInBackground(port, outcome.Recorder());
        const Bytes request{1, 2, 3};
        EXPECT_LT(library_.Write(port, request.data(), 3), 0) << "usable before it was accepted";
        if (closed) {
            // The close succeeds although the connection was never made, and the pending open
            // still reports -1.
            EXPECT_EQ(library_.Close(port), 0);
        }
        ASSERT_TRUE(outcome.Said()) << "closed " << closed;
        EXPECT_EQ(outcome.Results(), std::vector<int32_t>{-1}) << "closed " << closed;
        if (!closed) {
            EXPECT_FALSE(library_.OpenError(port).empty());
        }
        EXPECT_NE(library_.Close(port), 0) << "nothing is left open";
    }
}

}  // namespace
}  // namespace veltro9
