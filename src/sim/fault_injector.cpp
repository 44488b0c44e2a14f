#include "fault_injector.h"

#include <algorithm>

#include "modbus/crc.h"

namespace veltro9::sim {

namespace {
struct BaudRow {
    uint16_t index;
    int baud;
};
constexpr BaudRow kBaudRates[] = {{0, 9600}, {1, 19200}, {2, 38400}, {3, 57600}, {4, 115200}};

// R83: 0 none + 1 stop bit, 1 even + 1, 2 odd + 1, 3 none + 2; every choice but the first adds a bit.
constexpr int kBitsPerByteByParity[] = {10, 11, 11, 11};

// A frame ends after 3.5 characters of silence.
constexpr long kFrameGapTenthsOfBytes = 35;

// A USB serial adapter hands what it has received to the host once per USB frame, not byte by
// byte: a paced reply leaves in chunks of at most this much line time.
constexpr long kAdapterFrameMicros = 1000;

constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kLargestByteCount = 0xFF;

// A read reply whose byte count promises far more than it carries; its CRC fits what is sent, so
// only the length can give it away.
void SpoilByteCount(std::vector<uint8_t>& reply) {
    reply[2] = kLargestByteCount;
    const uint16_t crc = veltro9::ModbusCrc16(reply.data(), static_cast<uint16_t>(reply.size() - 2));
    reply[reply.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
    reply[reply.size() - 1] = static_cast<uint8_t>(crc >> 8);
}
}  // namespace

LineTiming TimingOf(uint16_t baudIndex, uint16_t parityIndex) {
    LineTiming timing;
    for (const auto& row : kBaudRates)
        if (row.index == baudIndex) timing.baud = row.baud;
    if (parityIndex < std::size(kBitsPerByteByParity)) timing.bitsPerByte = kBitsPerByteByParity[parityIndex];
    return timing;
}

bool EvenShare::Next() {
    ++count_;
    return count_ * percent_ / 100 != (count_ - 1) * percent_ / 100;
}

FaultInjector::FaultInjector(const FaultSettings& settings)
    : settings_(settings),
      drop_(settings.dropPercent),
      corrupt_(settings.corruptCrcPercent),
      wrongByteCount_(settings.wrongByteCountPercent),
      halfFrame_(settings.halfFramePercent) {}

std::vector<Piece> FaultInjector::Plan(std::vector<uint8_t> reply, size_t requestBytes, const LineTiming& line) {
    if (reply.empty() || settings_.silent) return {};
    if (drop_.Next()) return {};
    if (corrupt_.Next()) reply.back() ^= 0xFF;
    if (reply.size() >= 5 && reply[1] == kReadHoldingRegisters && wrongByteCount_.Next()) SpoilByteCount(reply);
    if (halfFrame_.Next()) reply.resize(reply.size() / 2);

    std::vector<Piece> pieces;
    const std::vector<uint8_t> noise = Noise(reply.front());
    if (!noise.empty()) pieces.push_back({0, noise});
    const size_t size = settings_.splitBytes > 0 ? static_cast<size_t>(settings_.splitBytes) : reply.size();
    for (size_t at = 0; at < reply.size(); at += size) {
        const long gap = at == 0 ? 0 : settings_.splitGapMs * 1000L;
        const auto end = reply.begin() + static_cast<long>(std::min(reply.size(), at + size));
        pieces.push_back({gap, std::vector<uint8_t>(reply.begin() + static_cast<long>(at), end)});
    }

    if (settings_.wireTime) pieces = PaceAsTheLine(pieces, requestBytes, line);
    pieces.front().waitMicros += settings_.delayMs * 1000L;
    return pieces;
}

// Each byte is due when the line has carried it, counted from the request: the request took its
// time to arrive and the line fell silent before the reply. Bytes leave in chunks, each written
// when its last byte is due, so that a late wake-up delays one chunk and never adds up.
std::vector<Piece> PaceAsTheLine(const std::vector<Piece>& pieces, size_t requestBytes, const LineTiming& line) {
    const long byteMicros = line.ByteMicros();
    std::vector<Piece> paced;
    long due = byteMicros * static_cast<long>(requestBytes) + byteMicros * kFrameGapTenthsOfBytes / 10;
    long chunkFirstDue = 0;
    long writtenAt = 0;  // when the chunk before the current one goes out
    for (const Piece& piece : pieces) {
        due += piece.waitMicros;
        bool pieceStarts = true;
        for (const uint8_t byte : piece.bytes) {
            due += byteMicros;
            if (pieceStarts || due - chunkFirstDue >= kAdapterFrameMicros) {
                if (!paced.empty()) writtenAt += paced.back().waitMicros;
                paced.push_back({0, {}});
                chunkFirstDue = due;
                pieceStarts = false;
            }
            paced.back().bytes.push_back(byte);
            paced.back().waitMicros = due - writtenAt;
        }
    }
    return paced;
}

// Pseudo-random bytes, none equal to the reply's address, so a master can never take them for the
// start of a reply.
std::vector<uint8_t> FaultInjector::Noise(uint8_t avoid) {
    std::vector<uint8_t> noise(static_cast<size_t>(settings_.noiseBytes));
    for (uint8_t& byte : noise) {
        byte = RandomByte();
        if (byte == avoid) byte = static_cast<uint8_t>(~avoid);
    }
    return noise;
}

void FaultInjector::Scramble(std::vector<uint8_t>& bytes) {
    for (uint8_t& byte : bytes) byte = RandomByte();
}

uint8_t FaultInjector::RandomByte() {
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    return static_cast<uint8_t>(noiseState_);
}

}  // namespace veltro9::sim
