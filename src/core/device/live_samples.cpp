/*
 * Takes timed samples of the shown quantities from a register image and keeps the latest of them
 * in a fixed-size ring, searchable by time.
 */
#include "device/live_samples.h"

#include <algorithm>

#include "device/register_display.h"

namespace veltro9 {

LiveSample TakeSample(const RegisterImage& image, double seconds) {
    LiveSample sample;
    sample.seconds = seconds;
    for (size_t i = 0; i < kQuantityCount; ++i)
        sample.values[i] = ShownNumber(image, kQuantities[i].address).value_or(0.0);
    return sample;
}

// At least one slot, so the remainders in Push never divide by zero.
SampleRing::SampleRing(size_t capacity) : samples_(std::max<size_t>(capacity, 1)) {}

void SampleRing::Push(const LiveSample& sample) {
    if (size_ < samples_.size()) {
        samples_[(first_ + size_++) % samples_.size()] = sample;
        return;
    }
    // Full: the newest takes the place of the oldest.
    samples_[first_] = sample;
    // With capacity 3 and first_ 2, the next oldest is at 0.
    first_ = (first_ + 1) % samples_.size();
}

void SampleRing::Clear() {
    first_ = 0;
    size_ = 0;
}

// The binary search needs samples pushed in order of time; it returns size_ when all are earlier.
size_t SampleRing::FirstAtOrAfter(double seconds) const {
    size_t low = 0, high = size_;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (At(middle).seconds < seconds)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace veltro9
