#pragma once
// Turns a reply frame into what actually goes onto the line under the configured faults: pieces
// of bytes, each sent after a wait.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltro9::sim {

struct FaultSettings {
    int delayMs = 0;
    bool silent = false;
    int dropPercent = 0;
    int corruptCrcPercent = 0;
    int splitBytes = 0;  // 0: the reply goes out whole
    int splitGapMs = 20;
    int noiseBytes = 0;
    bool wireTime = false;
    int wrongByteCountPercent = 0;
    int halfFramePercent = 0;
    int floodSeconds = 0;  // 0: no flood
    bool echo = false;     // each request comes back before its reply
    int usbLatencyMs = 0;  // 0: bytes are handed on as they come
};

// Line framing that sets the time a byte takes on the wire.
struct LineTiming {
    int baud = 115200;
    int bitsPerByte = 10;  // start, 8 data, parity if any, stop bits
    long ByteMicros() const { return (1000000L * bitsPerByte + baud - 1) / baud; }
};

// The line speed the driver's own RS-485 registers R82 (baud index) and R83 (parity index) select.
LineTiming TimingOf(uint16_t baudIndex, uint16_t parityIndex);

struct Piece {
    long waitMicros;  // before the bytes are written
    std::vector<uint8_t> bytes;
};

// The pieces as a line at `line`'s speed carries them after a request of requestBytes bytes:
// in chunks of at most a USB frame's worth of line time, each due when its last byte is.
std::vector<Piece> PaceAsTheLine(const std::vector<Piece>& pieces, size_t requestBytes, const LineTiming& line);

// Picks exactly share % of the calls, spread evenly: at 50 every second, at 100 every one.
class EvenShare {
public:
    explicit EvenShare(int percent) : percent_(percent) {}
    bool Next();

private:
    int percent_;
    long count_ = 0;
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultSettings& settings);

    // The pieces to send for one reply to a request of requestBytes bytes; none when it is lost.
    std::vector<Piece> Plan(std::vector<uint8_t> reply, size_t requestBytes, const LineTiming& line);

    // Fills bytes with pseudo-random values.
    void Scramble(std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> Noise(uint8_t avoid);
    uint8_t RandomByte();

    FaultSettings settings_;
    EvenShare drop_;
    EvenShare corrupt_;
    EvenShare wrongByteCount_;
    EvenShare halfFrame_;
    uint32_t noiseState_ = 0x2545F491u;
};

}  // namespace veltro9::sim
