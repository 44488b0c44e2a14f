#pragma once
// The Modbus RTU master: its transaction flags and the three senders.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "device/register_image.h"
#include "modbus/line_quiet.h"
#include "link/serial_library.h"
#include "link/usart.h"

namespace veltro9 {

class COMMUNICATION {
public:
    std::atomic<uint8_t> Busy{0};
    std::atomic<uint8_t> TimedOut{0};
    std::atomic<uint8_t> WritePending{0};
    std::atomic<uint16_t> Ticks{0};
    // The ticks after which the outstanding request has timed out: 100 (one second) on a serial
    // line; longer through a slow network gateway, following its round trips.
    std::atomic<uint16_t> TimeoutTicks{100};
    // When the outstanding request was sent (steady clock, microseconds): its round trip is measured
    // from it.
    std::atomic<int64_t> SentAtMicros{0};
    // 1 while the outstanding request is a read in the background (the automatic update, the
    // curves, a page entry): an operator's request may wait for it to end instead of being dropped.
    std::atomic<uint8_t> BackgroundRead{0};
    // 1 while an operator's request waits for a background read to end: every other request finds
    // the master Occupied, so the waiting one is the next to leave.
    std::atomic<uint8_t> OperatorWaiting{0};
    // Counts the requests sent; the receive notification drops bytes it held for an earlier one.
    std::atomic<uint32_t> RequestNumber{0};
    std::atomic<uint8_t> DeviceAddress{1};
    // Where the last request's registers start, and how many it covered: a reply cut for it
    // carries both (ReplyFrame), and a read reply stores no more than were asked for.
    std::atomic<uint32_t> LastStart{0};
    std::atomic<uint32_t> LastCount{0};
    // Orders every test-then-change of the flags above between the UI thread (the tick and the
    // senders) and the receive notification. Never call the serial library while holding it.
    std::mutex TransactionLock;
    // Runs with every request just before it is written, outside the lock, on the sender's
    // thread: the window wakes its tick and logs the bytes.
    std::function<void(const std::vector<uint8_t>& request)> OnSent;
    // Runs when a parameter write opens its acknowledgement window, outside the lock, on the
    // caller's thread: whatever becomes of the write, the tick must run to close the window.
    std::function<void()> OnWriteWindowOpened;
    // The silences kept between frames; every sender waits for them before it marks its request.
    LineQuiet Quiet;
    // Received bytes thrown away unanswered (after a time-out, from another address, broken).
    std::atomic<uint64_t> DiscardedBytes{0};
    // Copies of the request that came back before its reply: an adapter whose receiver hears its
    // own transmitter. Counted by the receive notification, which skips them.
    std::atomic<uint64_t> EchoesSkipped{0};
    // The request whose echo was skipped last: a request has one echo, and a write of one
    // register is acknowledged by a copy of itself. Touched only by the receive notification.
    uint32_t EchoSkippedFor = 0;

    // At a port's open: throws away what waits in it (a reply left on the line by an earlier
    // program) and takes the line as having just carried a frame, since what it carried before is
    // unknown. Returns the bytes thrown away, negative when the port cannot tell.
    int32_t ClearLineAtOpen(const std::string& port);
    // The request last sent, for recognising its echo (any thread).
    std::vector<uint8_t> LastSent() const;
    // A request was given up: no request leaves before the line has been quiet for the late-reply
    // allowance. Called by whoever takes the time-out; needs no lock.
    void NoteTimeout();

    // Occupied: an operator's request or a write's acknowledgement window is outstanding, or an
    // operator's request waits for its turn. Background: only a read in the background is
    // outstanding, which ends by its reply or its time-out.
    enum class Gate { Free, PortClosed, Occupied, Background };
    // Who a request is for: the operator, or the background (reads only); the automatic status
    // read (once a second or for the curves) is a background read also marked AutoReadPending.
    enum class RequestKind { Operator, Background, Automatic };

    void Attach(SerialLibrary& library, USART& usart, RegisterImage& image);

    // The senders test nothing (the caller has found the gate Free). Each records LastStart,
    // marks the master busy, writes the request to the port and returns the bytes sent; nothing
    // is sent (and an empty result returned) before Attach or for a write block that cannot be built.
    std::vector<uint8_t> SendReadRegisters(uint16_t start, uint16_t count);
    std::vector<uint8_t> SendWriteRegister(uint16_t reg);
    std::vector<uint8_t> SendWriteRegisters(uint16_t start, uint16_t count);

    // PortClosed when the port is not open; Occupied or Background while a request or a write's
    // acknowledgement window is outstanding (see Gate); else Free.
    Gate Check() const;
    // An operator's request found the gate Background and waits: from now on the master is
    // Occupied for every other request.
    void HoldForWaitingRequest();
    // The gate the waiting request would find, as one step: while it is Background the request
    // goes on waiting; otherwise the hold ends and the request may try (a closed port takes it away).
    Gate EndWaitUnlessBackground();
    // Check and, when Free, open the write's acknowledgement window (WritePending = 1, its age
    // counted from now), as one step. The window closes 50 ticks after it opened, or after the
    // send that follows, whether or not anything is sent.
    Gate BeginParameterWrite();
    // Check and, when Free, send the read, as one step, marked by its kind before it leaves.
    // *sent (when given) receives the bytes sent.
    Gate SendReadIfFree(uint16_t start, uint16_t count, RequestKind kind, std::vector<uint8_t>* sent);
    // Check and, when Free, send RegisterImage[reg] with 0x06 (a motor command), as one step.
    Gate SendWriteRegisterIfFree(uint16_t reg, std::vector<uint8_t>* sent);
    // Check and, when Free, send registers start.. with 0x10, as one step.
    Gate SendWriteRegistersIfFree(uint16_t start, uint16_t count, std::vector<uint8_t>* sent);

private:
    Gate GateNow() const;
    Gate GateBeforeWaiting() const;
    void RecordRequest(uint32_t start, uint32_t count);
    void MarkSentLocked(bool background, const std::vector<uint8_t>& frame);
    // Takes the line's speed from the USART and waits out the silence that is due.
    void KeepQuiet();
    std::vector<uint8_t> SendMarked(std::vector<uint8_t> frame);
    std::vector<uint8_t> ReadRequest(uint16_t start, uint16_t count) const;
    std::vector<uint8_t> WriteRegisterRequest(uint16_t reg) const;
    std::vector<uint8_t> WriteRegistersRequest(uint16_t start, uint16_t count) const;
    // The common step of the ...IfFree senders: under the lock, test the gate and, when Free,
    // mark the request (and the automatic read) sent; the bytes leave after the lock.
    Gate SendIfFree(uint16_t start, uint16_t count, RequestKind kind, std::vector<uint8_t> request,
                    std::vector<uint8_t>* sent);

    SerialLibrary* library_ = nullptr;
    USART* usart_ = nullptr;
    RegisterImage* image_ = nullptr;
    mutable std::mutex sentLock_;  // a leaf lock: nothing is called while it is held
    std::vector<uint8_t> lastSent_;
};

}  // namespace veltro9
