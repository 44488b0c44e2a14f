#pragma once
// The Modbus RTU slave on the pseudo-terminal. libmodbus cuts the requests out of the line and
// checks their CRC and address; the driver's own answers build the replies. Replies come back as
// bytes so that the caller can send them, late or damaged, as it likes.

#include <modbus.h>

#include <cstdint>
#include <vector>

#include "driver_slave.h"

namespace veltro9::sim {

class ModbusSlave {
public:
    using Frame = std::vector<uint8_t>;

    // fd: the line to read requests from; it stays the caller's. It takes the frames to the address
    // `answers` answers at, and is answered by it.
    ModbusSlave(int fd, DriverSlave& answers);
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave&) = delete;
    ModbusSlave& operator=(const ModbusSlave&) = delete;

    enum class Received { Request, ForOtherSlave, Malformed };

    // Reads one frame from the line. Request: a whole request to this slave (or a broadcast) with a
    // good CRC is in frame. Malformed (bad CRC, truncated, too long): the rest of the waiting bytes
    // are discarded as well, since nothing after them can be framed reliably; a whole frame whose
    // function code has bit 7 set is Malformed too, without that discard.
    Received Receive(Frame& frame);

    // Carries out a request from Receive() and returns the reply frame (see DriverSlave::Answer).
    Frame Answer(const Frame& request) { return answers_.Answer(request); }

    // Reads and drops whatever waits on the line.
    void DiscardWaitingBytes();

    // The address it answers at now.
    int Address() const { return answers_.Address(); }

private:
    modbus_t* NewReceiver() const;

    int fd_;
    DriverSlave& answers_;
    modbus_t* receiver_ = nullptr;
};

}  // namespace veltro9::sim
