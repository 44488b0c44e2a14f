#pragma once
// The live state as curves: the quantities plotted from each live-status reply, one sample per
// reply, and a ring that keeps the newest samples in a fixed amount of memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "device/register_image.h"

namespace veltro9 {

// The plotted quantities, in the order of their columns; each is the number its live-status
// label shows.
enum class Quantity : uint8_t { Speed, Current, LoadRate, BusVoltage, Temperature };
inline constexpr size_t kQuantityCount = 5;

struct QuantityRow {
    Quantity quantity;
    uint16_t address;  // the register whose shown number is plotted
};
inline constexpr QuantityRow kQuantities[kQuantityCount] = {
    {Quantity::Speed, 10},       {Quantity::Current, 8},      {Quantity::LoadRate, 20},
    {Quantity::BusVoltage, 22},  {Quantity::Temperature, 23},
};

struct LiveSample {
    double seconds = 0;  // when the reply was shown, on a monotonic clock
    std::array<double, kQuantityCount> values{};
    // The speed target last sent with a start command when the reply came; NaN before any.
    double target = std::numeric_limits<double>::quiet_NaN();
    // Nothing was read between the sample before and this one (a time-out, the window closed or
    // paused, a long silence): the curves are not drawn across.
    bool breakBefore = false;
};

// The sample of a live-status reply just stored into the image.
LiveSample TakeSample(const RegisterImage& image, double seconds);

// The newest `capacity` samples, oldest first. Times are expected not to go backwards.
class SampleRing {
public:
    explicit SampleRing(size_t capacity);

    void Push(const LiveSample& sample);
    void Clear();
    size_t Size() const { return size_; }
    size_t Capacity() const { return samples_.size(); }
    // 0 is the oldest kept. Inline and without a division: a redraw walks every sample of the span.
    const LiveSample& At(size_t index) const {
        size_t slot = first_ + index;
        if (slot >= samples_.size()) slot -= samples_.size();
        return samples_[slot];
    }
    const LiveSample& Newest() const { return At(size_ - 1); }
    // The index of the first sample at or after `seconds` (Size() when there is none).
    size_t FirstAtOrAfter(double seconds) const;

private:
    std::vector<LiveSample> samples_;
    size_t first_ = 0;
    size_t size_ = 0;
};

}  // namespace veltro9
