#pragma once
// A USB serial adapter's latency: its driver hands received bytes on when its buffer fills or its
// latency timer runs out (16 ms by default on FTDI's), which can turn a reading's round trip from
// a few milliseconds into a batch period. One platform file each.

namespace veltro9 {

// Asks the kernel driver of the open device `fd` to hand bytes on at once (low-latency mode).
// True when the driver took it; false, quietly, where it has no such mode (a pseudo-terminal).
bool AskForLowLatency(int fd);

}  // namespace veltro9
