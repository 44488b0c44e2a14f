#include "modbus_slave.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace veltro9::sim {

namespace {
constexpr uint8_t kExceptionBit = 0x80;
// A request's bytes follow each other without a pause; a longer silence ends a truncated one.
constexpr uint32_t kByteTimeoutMicros = 50000;

modbus_t* NewRtuContext(int fd, int address) {
    // The device name is never opened: the context works on a descriptor that is set below.
    modbus_t* ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    if (!ctx) throw std::runtime_error("libmodbus could not create an RTU context");
    modbus_set_slave(ctx, address);
    modbus_set_socket(ctx, fd);
    return ctx;
}
}  // namespace

ModbusSlave::ModbusSlave(int fd, DriverSlave& answers) : fd_(fd), answers_(answers) {
    receiver_ = NewReceiver();
}

ModbusSlave::~ModbusSlave() { modbus_free(receiver_); }

modbus_t* ModbusSlave::NewReceiver() const {
    modbus_t* receiver = NewRtuContext(fd_, answers_.Address());
    modbus_set_byte_timeout(receiver, 0, kByteTimeoutMicros);
    return receiver;
}

ModbusSlave::Received ModbusSlave::Receive(Frame& frame) {
    // A driver takes a new address once it has acknowledged the write from the old one, on the
    // line or over TCP: the frames to that one are the driver's from then on.
    modbus_set_slave(receiver_, answers_.Address());
    frame.assign(MODBUS_RTU_MAX_ADU_LENGTH, 0);
    const int length = modbus_receive(receiver_, frame.data());
    if (length > 0) {
        frame.resize(static_cast<size_t>(length));
        // Function codes run from 1 to 127; one with bit 7 set is an exception reply's, and an
        // exception to it would carry the same code back.
        if (frame[1] & kExceptionBit) {
            frame.clear();
            return Received::Malformed;
        }
        return Received::Request;
    }
    frame.clear();
    if (length == 0) {
        // libmodbus would now take the next frame for the other slave's reply and drop it; on this
        // line there is no other slave, so the next frame is a request again.
        modbus_free(receiver_);
        receiver_ = NewReceiver();
        return Received::ForOtherSlave;
    }
    DiscardWaitingBytes();
    return Received::Malformed;
}

void ModbusSlave::DiscardWaitingBytes() {
    uint8_t sink[256];
    pollfd waiting{fd_, POLLIN, 0};
    while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) && ::read(fd_, sink, sizeof sink) > 0) {
    }
}

}  // namespace veltro9::sim
