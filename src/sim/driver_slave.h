#pragma once
// One simulated driver's Modbus answers: a request (address, PDU, CRC) carried out on the driver
// model and the reply frame built for it. Nothing here reads a line or a socket, so the
// pseudo-terminal and the TCP side both answer through it.

#include <cstdint>
#include <vector>

#include "driver_model.h"

namespace veltro9::sim {

struct AnswerOverrides {
    int exceptionFunction = -1;  // requests with this function code are answered by exceptionCode
    uint8_t exceptionCode = 0;
    int replyAddress = -1;  // answer from this address instead of the own one
};

class DriverSlave {
public:
    using Frame = std::vector<uint8_t>;

    DriverSlave(int address, DriverModel& model, AnswerOverrides overrides = {});

    // Carries out a whole request with a good CRC, to this driver or a broadcast, and returns
    // the reply frame; empty for a broadcast, which gets no reply. A written device address is
    // answered at from then on.
    Frame Answer(const Frame& request);

    // The address it answers at now.
    int Address() const { return address_; }

private:
    uint8_t Carry(const Frame& request, std::vector<uint16_t>& read);
    Frame Build(const Frame& request, uint8_t exceptionCode, const std::vector<uint16_t>& read) const;
    void FollowAddressRegister();

    int address_;
    DriverModel& model_;
    AnswerOverrides overrides_;
};

}  // namespace veltro9::sim
