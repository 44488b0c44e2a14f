// The master's transaction loop as the three threads drive it, interleaved by the input: bytes
// arriving, requests sent, ticks and worker passes. Besides the bounds of every buffer and
// counter it checks the rule that keeps one bad frame from costing more than its own request:
// a correct reply that arrives whole for the latest request, with no other byte since its send,
// is always handed on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/support/fake_serial_library.h"
#include "fuzz_support.h"
#include "modbus/receive_assembly.h"
#include "modbus/transaction.h"

namespace {

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

enum Op : uint8_t { kBytes, kSend, kTicks, kTakeRaised, kGoodReply, kOpCount };

struct Master {
    testing::FakeSerialLibrary library;
    USART usart;
    RegisterImage image;
    COMMUNICATION communication;
    SYS_TIMER timer;
    uint16_t askedCount = 0;
    bool replyDue = false;  // a request was sent and nothing has arrived since
    std::vector<std::vector<uint8_t>> handedOn;  // the frames of the last notification

    Master() {
        communication.Attach(library, usart, image);
        usart.PortOpen = 1;
    }

    void Notify() {
        handedOn.clear();
        ReceiveNotify(usart, communication, library, usart.Port, [] {}, {},
                      [this](ReplyFrame reply) { handedOn.push_back(std::move(reply.bytes)); });
    }
};

void CheckBounds(const Master& m) {
    Require(m.usart.ReceiveCount <= USART::kReceiveBufferSize);
    for (const auto& frame : m.handedOn) Require(!frame.empty() && frame.size() <= kMaxReplyLength);
    Require(m.communication.Ticks.load() <= kTicksCeiling);
    Require(m.timer.TickCount < SYS_TIMER::kTicksPerStep);
}

void ArriveGoodReply(Master& m) {
    std::vector<uint8_t> reply{m.communication.DeviceAddress.load(), 0x03, uint8_t(2 * m.askedCount)};
    for (uint16_t i = 0; i < m.askedCount; ++i) reply.insert(reply.end(), {uint8_t(i >> 8), uint8_t(i)});
    reply = testing::WithCrc(reply);
    const bool mustArrive = m.replyDue;
    m.library.Feed(reply);
    m.Notify();
    if (mustArrive) Require(m.handedOn.size() == 1 && m.handedOn.front() == reply);
    m.replyDue = false;
}

}  // namespace

// Input: byte 0 the device address (1..255), then operations, each an op byte and its argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Master m;
    m.communication.DeviceAddress = uint8_t(in.Byte() | 1);
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        switch (op % kOpCount) {
            case kBytes: {
                const std::string bytes = in.Bytes(size_t(op >> 3) * 8 + 1);
                m.library.Feed({bytes.begin(), bytes.end()});
                m.Notify();
                m.replyDue = false;
                break;
            }
            case kSend: {
                // A register count of 1..125, as every read of the window asks.
                const uint16_t count = uint16_t(in.Byte() % 125 + 1);
                const auto kind = (op & 0x80) ? COMMUNICATION::RequestKind::Automatic
                                              : COMMUNICATION::RequestKind::Operator;
                if (m.communication.SendReadIfFree(in.Byte(), count, kind, nullptr) ==
                    COMMUNICATION::Gate::Free) {
                    m.askedCount = count;
                    m.replyDue = m.library.Waiting() == 0;
                }
                break;
            }
            case kTicks:
                for (int i = in.Byte(); i >= 0; --i) TickWithoutWaking(m.timer, m.communication);
                break;
            case kTakeRaised:  // what the window takes after a tick: the second, then a time-out
                m.timer.SecondFlag.exchange(0);
                TakeTimeout(m.communication, m.usart, {});
                break;
            case kGoodReply:
                if (m.askedCount > 0) ArriveGoodReply(m);
                break;
        }
        CheckBounds(m);
    }
    return 0;
}
