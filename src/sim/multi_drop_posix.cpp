/*
 * Cuts one request out of the byte stream: bytes are gathered until the length its function
 * implies is reached or the line falls quiet, then the CRC decides.
 */
#include "multi_drop.h"

#include <poll.h>
#include <unistd.h>

#include "modbus/crc.h"

namespace veltro9::sim {
namespace {

constexpr int kQuietMs = 50;  // as libmodbus's byte time-out for the single driver
constexpr size_t kLongestRequest = 256;

// The request's whole length once enough of it is there; 0 while it cannot be told.
size_t ExpectedLength(const LineBytes& bytes) {
    if (bytes.size() < 2) return 0;
    switch (bytes[1]) {
        case 0x03:
        case 0x06:
            return 8;
        case 0x10:
            // Nine bytes surround the data of a 0x10 request, so a byte count of 4 makes 13 in
            // all; the count itself is the seventh byte.
            return bytes.size() < 7 ? 0 : 9u + bytes[6];
        default:
            return 0;
    }
}

bool ReadMore(int fd, LineBytes& bytes, int timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0 || !(ready.revents & POLLIN)) return false;
    uint8_t chunk[kLongestRequest];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    bytes.insert(bytes.end(), chunk, chunk + got);
    return true;
}

}  // namespace

bool ReceiveRequest(int fd, LineBytes& request) {
    request.clear();
    // No wait here, as the caller has already seen the descriptor ready.
    if (!ReadMore(fd, request, 0)) return false;
    for (;;) {
        const size_t expected = ExpectedLength(request);
        if (expected != 0 && request.size() >= expected) {
            // Bytes read beyond the request are dropped, not kept for the next call.
            request.resize(expected);
            break;
        }
        if (request.size() > kLongestRequest || !ReadMore(fd, request, kQuietMs)) break;
    }
    return request.size() >= 4 && CrcHolds(request.data(), request.size());
}

}  // namespace veltro9::sim
