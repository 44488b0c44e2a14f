#pragma once
// The contract of the serial-port library the master talks through. Every call names the port
// by its text ("ttyUSB0", "/dev/pts/4", "COM3") and returns 0 for success, anything else for
// failure, unless said otherwise.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltro9 {

class SerialLibrary {
public:
    // Called on the library's I/O thread whenever received bytes are waiting, down to one byte.
    // The argument carries nothing the master uses. Calls for one port never overlap.
    using ReceiveNotification = std::function<void(int32_t)>;

    virtual ~SerialLibrary() = default;

    virtual int32_t Open(const std::string& port) = 0;
    // Opens without making the caller wait: `done` gets what Open would have returned, once, on
    // the library's I/O thread or, for a library whose open is quick (the default), at once. A
    // Close while it is under way ends it with a failure.
    using OpenDone = std::function<void(int32_t)>;
    virtual void OpenInBackground(const std::string& port, OpenDone done) { done(Open(port)); }
    // baudCode 12..16 = 9600..115200, 11 = keep the adapter's own rate;
    // lineMode 3 = 8N1, 11 = 8E1, 27 = 8O1, 7 = 8N2.
    virtual int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) = 0;
    virtual int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) = 0;
    virtual int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify,
                                           int32_t value) = 0;
    // Bytes waiting to be read; negative on error (port not open, device gone).
    virtual int32_t WaitingCount(const std::string& port) = 0;
    // Takes at most `length` waiting bytes; returns the number taken, negative on error.
    virtual int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) = 0;
    // Returns the number of bytes accepted, negative on error.
    virtual int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) = 0;
    virtual int32_t Close(const std::string& port) = 0;

    // Said just before a request is written: its reply will be `bytes` long (0: none expected).
    // A library may gather a reply that arrives in pieces before it notifies, but must still
    // notify for fewer bytes once the line has had the time to carry them. Ignoring it is right.
    virtual void ExpectReply(const std::string& /*port*/, int32_t /*bytes*/) {}

    // Called once on the library's I/O thread when the device of an open port has gone (a USB
    // adapter pulled out); the port then stays open in name only until Close. A library that
    // cannot tell keeps the default, which refuses.
    using LossNotification = std::function<void()>;
    virtual int32_t SetLossNotification(const std::string& /*port*/, LossNotification /*notify*/) {
        return -1;
    }

    // Throws away what waits to be read (a reply left on the line by an earlier program); returns
    // how many bytes went, negative on error. A library that holds bytes in the device as well
    // (a serial port's kernel queue) discards those too.
    virtual int32_t DiscardInput(const std::string& port) {
        int32_t discarded = 0;
        uint8_t sink[256];
        for (int32_t waiting = WaitingCount(port); waiting > 0; waiting = WaitingCount(port)) {
            const int32_t taken = Read(port, sink, int32_t(std::min<size_t>(sizeof sink, size_t(waiting))));
            if (taken <= 0) return taken < 0 ? taken : discarded;
            discarded += taken;
        }
        return discarded;
    }

    // Why the last Open of `port` failed, in the library's words ("Connection refused"); "" when
    // it cannot tell.
    virtual std::string OpenError(const std::string& /*port*/) { return ""; }

    // The bytes the next Write of `frame` from the same thread puts on the line: the frame itself,
    // unless the library frames it anew (a Modbus TCP gateway's MBAP frame, without the CRC).
    virtual std::vector<uint8_t> OnTheWire(const std::string& /*port*/, const std::vector<uint8_t>& frame) {
        return frame;
    }
};

}  // namespace veltro9
