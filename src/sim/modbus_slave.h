#pragma once
// The Modbus RTU slave around the driver model. libmodbus cuts the requests out of the line,
// checks their CRC and address and builds the reply frames; the driver model decides the answers.
// Replies come back as bytes so that the caller can send them, late or damaged, as it likes.

#include <modbus.h>

#include <cstdint>
#include <vector>

#include "driver_model.h"

namespace veltro9::sim {

struct AnswerOverrides {
    int exceptionFunction = -1;  // requests with this function code are answered by exceptionCode
    uint8_t exceptionCode = 0;
    int replyAddress = -1;  // answer from this address instead of the own one
};

class ModbusSlave {
public:
    using Frame = std::vector<uint8_t>;

    // fd: the line to read requests from; it stays the caller's.
    ModbusSlave(int fd, int address, DriverModel& model, AnswerOverrides overrides = {});
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave&) = delete;
    ModbusSlave& operator=(const ModbusSlave&) = delete;

    enum class Received { Request, ForOtherSlave, Malformed };

    // Reads one frame from the line. Request: a whole request to this slave (or a broadcast) with a
    // good CRC is in frame. Malformed (bad CRC, truncated, too long): the rest of the waiting bytes
    // are discarded as well, since nothing after them can be framed reliably; a whole frame whose
    // function code has bit 7 set is Malformed too, without that discard.
    Received Receive(Frame& frame);

    // Carries out a request from Receive() on the model and returns the reply frame; empty for a
    // broadcast, which gets no reply. A written device address is answered at from then on.
    Frame Answer(const Frame& request);

    // Reads and drops whatever waits on the line.
    void DiscardWaitingBytes();

    // The address it answers at now.
    int Address() const { return address_; }

private:
    modbus_t* NewReceiver() const;
    uint8_t Carry(const Frame& request);
    void FollowAddressRegister();
    Frame Build(const Frame& request, uint8_t exceptionCode);

    int fd_;
    int address_;
    DriverModel& model_;
    AnswerOverrides overrides_;
    modbus_t* receiver_ = nullptr;
    modbus_t* builder_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int builderPipe_[2] = {-1, -1};
};

}  // namespace veltro9::sim
