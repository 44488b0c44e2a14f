// The driver's link-loss stop (R80) before a write that starts the motor.

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "driver_link.h"

namespace veltro9::cli {
namespace {
constexpr uint16_t kCommStopTime = 80, kRunTargetHigh = 33, kRunTargetLow = 34, kPhaseLearning = 35;

bool StartsTheMotor(const RegisterWrite& write) {
    for (size_t i = 0; i < write.values.size(); ++i) {
        const auto address = static_cast<uint16_t>(write.address + i);
        if (address == kRunTargetHigh || address == kRunTargetLow) return true;
        if (address == kPhaseLearning && write.values[i] != 0) return true;
    }
    return false;
}
}  // namespace

// Nothing sets the guard for a command that ends as soon as the motor is told to turn: it would
// brake the motor the moment the command is done. It is said instead, once, before the start.
void WarnWhenLinkGuardOff(DriverLink& link, const std::vector<RegisterWrite>& writes) {
    if (std::none_of(writes.begin(), writes.end(), StartsTheMotor)) return;
    link.Read(kCommStopTime, 1);
    if (link.Image().Get(kCommStopTime) != 0) return;
    std::fprintf(stderr,
                 "veltro9-cli: the driver's link-loss stop (R80 comm_stop_time) is 0: the motor goes on turning "
                 "whatever becomes of this line; 'set comm_stop_time=1' brakes it 1 s after the last request\n");
}

}  // namespace veltro9::cli
