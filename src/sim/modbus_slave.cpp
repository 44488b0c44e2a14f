#include "modbus_slave.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace veltro9::sim {

namespace {
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kWriteSingleRegister = 0x06;
constexpr uint8_t kWriteMultipleRegisters = 0x10;
constexpr int kBroadcastAddress = 0;
constexpr int kHighestAddress = 247;
constexpr uint8_t kExceptionBit = 0x80;
// A request's bytes follow each other without a pause; a longer silence ends a truncated one.
constexpr uint32_t kByteTimeoutMicros = 50000;

uint16_t Word(const ModbusSlave::Frame& frame, size_t at) {
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

modbus_t* NewRtuContext(int fd, int address) {
    // The device name is never opened: the context works on a descriptor that is set below.
    modbus_t* ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
    if (!ctx) throw std::runtime_error("libmodbus could not create an RTU context");
    modbus_set_slave(ctx, address);
    modbus_set_socket(ctx, fd);
    return ctx;
}
}  // namespace

ModbusSlave::ModbusSlave(int fd, int address, DriverModel& model, AnswerOverrides overrides)
    : fd_(fd), address_(address), model_(model), overrides_(overrides) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, builderPipe_) != 0)
        throw std::runtime_error("cannot create the reply pipe");
    receiver_ = NewReceiver();
    builder_ = NewRtuContext(builderPipe_[0], address);
    mapping_ = modbus_mapping_new(0, 0, kRegisterCount, 0);
    if (!mapping_) throw std::runtime_error("libmodbus could not create a register mapping");
}

ModbusSlave::~ModbusSlave() {
    modbus_mapping_free(mapping_);
    modbus_free(builder_);
    modbus_free(receiver_);
    ::close(builderPipe_[0]);
    ::close(builderPipe_[1]);
}

modbus_t* ModbusSlave::NewReceiver() const {
    modbus_t* receiver = NewRtuContext(fd_, address_);
    modbus_set_byte_timeout(receiver, 0, kByteTimeoutMicros);
    return receiver;
}

ModbusSlave::Received ModbusSlave::Receive(Frame& frame) {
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

ModbusSlave::Frame ModbusSlave::Answer(const Frame& request) {
    model_.NoteRequest();
    const uint8_t function = request[1];
    const bool forced = static_cast<int>(function) == overrides_.exceptionFunction;
    const uint8_t code = forced ? overrides_.exceptionCode : Carry(request);
    Frame reply = request[0] == kBroadcastAddress ? Frame{} : Build(request, code);
    FollowAddressRegister();
    return reply;
}

// A driver takes a new address once it has acknowledged the write from the old one.
void ModbusSlave::FollowAddressRegister() {
    const int wanted = model_.Registers()[reg::kDeviceAddress];
    if (wanted == address_ || wanted < 1 || wanted > kHighestAddress) return;
    address_ = wanted;
    modbus_set_slave(receiver_, address_);
}

// Applies the request to the model; returns 0 or the exception code.
uint8_t ModbusSlave::Carry(const Frame& request) {
    const bool broadcast = request[0] == kBroadcastAddress;
    switch (request[1]) {
        case kReadHoldingRegisters: {
            const int first = Word(request, 2), count = Word(request, 4);
            if (count < 1 || count > MODBUS_MAX_READ_REGISTERS) return kIllegalDataValue;
            if (broadcast) return 0;
            return model_.Read(first, count, mapping_->tab_registers + (first < kRegisterCount ? first : 0));
        }
        case kWriteSingleRegister: {
            const uint16_t value = Word(request, 4);
            return model_.Write(Word(request, 2), &value, 1);
        }
        case kWriteMultipleRegisters: {
            const int first = Word(request, 2), count = Word(request, 4);
            const size_t bytes = request[6];
            if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS || bytes != 2u * count ||
                request.size() != 9 + bytes)
                return kIllegalDataValue;
            std::vector<uint16_t> values(count);
            for (int i = 0; i < count; ++i) values[i] = Word(request, 7 + 2 * i);
            return model_.Write(first, values.data(), count);
        }
        default: return kIllegalFunction;
    }
}

ModbusSlave::Frame ModbusSlave::Build(const Frame& request, uint8_t exceptionCode) {
    Frame addressed = request;
    addressed[0] = static_cast<uint8_t>(overrides_.replyAddress >= 0 ? overrides_.replyAddress : address_);
    modbus_set_slave(builder_, addressed[0]);
    const int sent = exceptionCode
                         ? modbus_reply_exception(builder_, addressed.data(), exceptionCode)
                         : modbus_reply(builder_, addressed.data(), static_cast<int>(addressed.size()), mapping_);
    if (sent <= 0) return {};
    Frame reply(static_cast<size_t>(sent));
    size_t held = 0;
    while (held < reply.size()) {
        const ssize_t got = ::read(builderPipe_[1], reply.data() + held, reply.size() - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        held += static_cast<size_t>(got);
    }
    return reply;
}

}  // namespace veltro9::sim
