#pragma once
// Whether an address is free before a driver is moved onto it. A driver that is there may miss a
// request or answer it spoiled (noise, two drivers answering at once), and two drivers at one
// address can be told apart by nothing afterwards: the address is asked several times, and
// anything that comes back from it, a good reply or a spoiled one, means it is taken.

namespace veltro9 {

class AddressProbe {
public:
    static constexpr int kTries = 3;

    // One try's outcome: whether any bytes came back while the address was asked.
    void Tried(bool bytesCame) {
        ++tries_;
        taken_ = taken_ || bytesCame;
    }
    bool Done() const { return taken_ || tries_ >= kTries; }
    bool Taken() const { return taken_; }

private:
    int tries_ = 0;
    bool taken_ = false;
};

}  // namespace veltro9
