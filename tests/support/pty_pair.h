#pragma once
// A pseudo-terminal pair for the tests: the library opens the slave path, the test holds the
// master side and plays the device.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "wait_for.h"

namespace veltro9::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Waits for room on a full line; false when the bytes could not all be sent in time.
    bool Send(const std::vector<uint8_t>& bytes);
    // Reads until `count` bytes came or the generous deadline passed.
    std::vector<uint8_t> Receive(size_t count);
    // The device vanishes: the slave side sees a hang-up.
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace veltro9::test
