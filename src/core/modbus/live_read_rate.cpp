#include "modbus/live_read_rate.h"

#include <algorithm>

#include "device/register_map.h"

namespace veltro9 {
namespace {

constexpr int kRequestBytes = 8;
constexpr int kReplyOverheadBytes = 5;  // address, function, byte count, CRC
constexpr int kSilenceCharsPerFrame = 4;  // the 3.5 character times that end an RTU frame, rounded up
constexpr int kLineShareDivisor = 2;

int CharsPerLiveRead() {
    return kRequestBytes + kReplyOverheadBytes + 2 * blocks::kLiveStatus.count + 2 * kSilenceCharsPerFrame;
}

int BitsPerChar(const LineFormat& format) {
    return 1 + format.dataBits + (format.parity == Parity::None ? 0 : 1) + format.stopBits;
}

}  // namespace

int LineLiveReadLimit(std::optional<int32_t> baud, const LineFormat& format) {
    const int32_t rate = baud.value_or(kBaudCodes[0].baud);
    const int perSecond = rate / (BitsPerChar(format) * CharsPerLiveRead() * kLineShareDivisor);
    return std::clamp(perSecond, kMinLiveReadsPerSecond, kMaxLiveReadsPerSecond);
}

}  // namespace veltro9
