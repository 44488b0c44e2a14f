// libFuzzer target: arbitrary bytes on the line into the simulated driver's request handling.
// Whatever arrives, nothing may crash, every reply must be a well-formed frame, and a request that
// is answered by an exception or not at all must leave every register as it was.

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "driver_model.h"
#include "modbus/crc.h"
#include "modbus_slave.h"

using namespace veltro9::sim;

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

void CheckReply(const ModbusSlave::Frame& request, const ModbusSlave::Frame& reply, const RegisterFile& before,
                const DriverModel& model) {
    Require(IsPhasePermutation(model.Registers()) && model.Registers()[reg::kPolePairs] != 0);
    if (reply.empty()) {
        Require(request[0] == 0);  // only a broadcast goes unanswered
        return;
    }
    Require(reply.size() >= 5 && reply.size() <= MODBUS_RTU_MAX_ADU_LENGTH);
    Require(veltro9::ModbusCrc16(reply.data(), static_cast<uint16_t>(reply.size() - 2)) == (reply[reply.size() - 2] | reply[reply.size() - 1] << 8));
    Require(reply[0] == request[0] && (reply[1] & 0x7F) == request[1]);
    const bool changesNothing = (reply[1] & 0x80) != 0 || request[1] == 0x03;
    if (changesNothing) Require(model.Registers() == before);
}

size_t Waiting(int fd) {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 ? static_cast<size_t>(waiting) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int line[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return 0;
    if (::write(line[1], data, size) != static_cast<ssize_t>(size)) std::abort();
    ::shutdown(line[1], SHUT_WR);
    {
        DriverModel model({}, {});
        DriverSlave answers(1, model);
        ModbusSlave slave(line[0], answers);
        ModbusSlave::Frame request;
        for (size_t round = 0; round <= size && Waiting(line[0]) > 0; ++round) {
            const RegisterFile before = model.Registers();
            if (slave.Receive(request) != ModbusSlave::Received::Request) {
                Require(model.Registers() == before);
                continue;
            }
            CheckReply(request, slave.Answer(request), before, model);
        }
    }
    ::close(line[0]);
    ::close(line[1]);
    return 0;
}
