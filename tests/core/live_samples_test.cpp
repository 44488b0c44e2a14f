// The live state as curve samples: each sample holds the numbers the live-status labels show, the
// ring keeps the newest in fixed memory, and the line's baud rate bounds the read rate.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "device/live_samples.h"
#include "device/register_display.h"
#include "device/register_map.h"
#include "modbus/live_read_rate.h"

namespace {

using veltro9::LiveSample;
using veltro9::SampleRing;

// Fills the sixteen live registers and checks one sample against values worked by hand and against
// the label texts. Speed joins two registers: 0xFFFF and 0xFF38 make 0xFFFFFF38, read as signed
// -200. The load rate 0xFC18 is signed -1000 in tenths, so -100, while the temperature 0xFFFB
// stays unsigned at 65531.
TEST(LiveSample, HoldsTheNumbersTheLabelsShow) {
    veltro9::RegisterImage image;
    const std::vector<uint16_t> live = {1234, 0xFFFF, 0xFF38, 3, 3300, 120, 0, 2, 1, 0, 1, 25, 0xFC18, 1000, 36, 0xFFFB};
    for (size_t i = 0; i < live.size(); ++i) image.Set(veltro9::blocks::kLiveStatus.start + i, live[i]);
    const LiveSample sample = veltro9::TakeSample(image, 2.5);
    EXPECT_EQ(sample.seconds, 2.5);
    // Speed, current, load rate, bus voltage, temperature; the scaled ones as single precision.
    const double expected[] = {-200, double(12.34f), double(-100.0f), 36, 65531};
    for (size_t i = 0; i < veltro9::kQuantityCount; ++i) EXPECT_EQ(sample.values[i], expected[i]) << "quantity " << i;
    // The same numbers the labels are formatted from.
    for (const auto& row : veltro9::kQuantities) {
        const auto shown = veltro9::RegisterDisplay().Show(image, row.address);
        const auto number = veltro9::ShownNumber(image, row.address);
        ASSERT_TRUE(number.has_value());
        // Addresses 8 and 20 are the scaled quantities, shown with two decimals; the others are
        // whole numbers, so the cast to int64_t loses nothing.
        EXPECT_EQ(shown.text, row.address == 8 || row.address == 20 ? veltro9::FormatFloat("%.2f", float(*number))
                                                                    : veltro9::FormatDecimal(int64_t(*number)));
    }
    EXPECT_FALSE(veltro9::ShownNumber(image, 11).has_value()) << "a fault text is no number";
}

// Quantity 0 is ten times the time, so a test can tell that a sample's values moved through the
// ring together with its time.
LiveSample At(double seconds) {
    LiveSample sample;
    sample.seconds = seconds;
    sample.values[0] = seconds * 10;
    return sample;
}

std::vector<double> Times(const SampleRing& ring) {
    std::vector<double> times;
    for (size_t i = 0; i < ring.Size(); ++i) times.push_back(ring.At(i).seconds);
    return times;
}

TEST(SampleRing, KeepsTheNewestInItsCapacityOldestFirst) {
    SampleRing ring(3);
    EXPECT_EQ(ring.Size(), 0u);
    for (double t : {1.0, 2.0}) ring.Push(At(t));
    EXPECT_EQ(Times(ring), (std::vector<double>{1, 2}));
    // Seven pushes have now gone into three places, so the oldest four are gone and index 0 is the
    // sample of second 5.
    for (double t : {3.0, 4.0, 5.0, 6.0, 7.0}) ring.Push(At(t));
    EXPECT_EQ(Times(ring), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(ring.Newest().values[0], 70);
    EXPECT_EQ(ring.Capacity(), 3u);
    ring.Clear();
    EXPECT_EQ(ring.Size(), 0u);
    ring.Push(At(8));
    EXPECT_EQ(Times(ring), (std::vector<double>{8}));
}

// The search works on ring positions counted from the oldest sample, whatever the storage order.
// From 3.5 it finds the sample of second 4 at index 1; from 6.1 nothing is late enough and the
// result is 4, the ring's size.
TEST(SampleRing, FindsTheFirstSampleOfASpanAcrossTheWrap) {
    SampleRing ring(4);
    for (double t : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) ring.Push(At(t));  // keeps 3..6, wrapped
    struct Case {
        double from;
        size_t index;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{3.5, 1}, Case{5, 2}, Case{6, 3}, Case{6.1, 4}})
        EXPECT_EQ(ring.FirstAtOrAfter(c.from), c.index) << "from " << c.from;
    EXPECT_EQ(SampleRing(2).FirstAtOrAfter(0), 0u) << "empty";
}

struct RateCase {
    const char* name;
    std::optional<int32_t> baud;
    veltro9::LineFormat format;
    int limit;
};

// An 8N1 character takes 10 bits with its start bit, so 9600 baud carries 960 characters a second;
// parity makes it 11 bits and about 872, which lowers the limit from 9 to 8. 38400 baud is four
// times 9600 and would pass 20, so the ceiling holds.
TEST(LineLiveReadLimit, LeavesHalfTheLineFreeWithinOneToTwenty) {
    using veltro9::Parity;
    const RateCase cases[] = {
        {"9600 8N1", 9600, {8, Parity::None, 1}, 9},
        {"9600 8E1: the parity bit costs a read", 9600, {8, Parity::Even, 1}, 8},
        {"19200 8N2", 19200, {8, Parity::None, 2}, 16},
        {"38400 and above reach the ceiling", 38400, {8, Parity::None, 1}, 20},
        {"115200", 115200, {8, Parity::Odd, 1}, 20},
        {"the adapter's own rate counts as 9600", std::nullopt, {8, Parity::None, 1}, 9},
        {"a crawl still gets one a second", 300, {8, Parity::None, 1}, 1},
    };
    for (const RateCase& c : cases) EXPECT_EQ(veltro9::LineLiveReadLimit(c.baud, c.format), c.limit) << c.name;
}

}  // namespace
