#include "modbus/round_trip.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltro9 {
namespace {

using std::chrono::microseconds;

TEST(RoundTripMedian, FollowsTheLatestRoundTripsAndIgnoresAStraySlowOne) {
    RoundTripMedian trips;
    EXPECT_EQ(trips.Median(), microseconds{0});
    for (const long us : {800, 900, 250000, 850}) trips.Add(microseconds{us});
    EXPECT_EQ(trips.Median(), microseconds{900});
    // A connection that became slow (a VPN) is followed once most of the kept trips are slow.
    for (size_t i = 0; i < RoundTripMedian::kKept; ++i) trips.Add(microseconds{40000});
    EXPECT_EQ(trips.Median(), microseconds{40000});
}

TEST(NetworkTimeout, IsTheBasePlusThreeMediansAndNeverBelowTheFloor) {
    const struct {
        int base;
        long medianUs;
        int floor;
        int expected;
    } cases[] = {
        {300, 0, 0, 300},           // nothing measured yet
        {300, 1000, 0, 303},
        {300, 1, 0, 301},           // rounded up
        {300, 40000, 0, 420},
        {300, 40000, 1000, 1000},   // the window keeps its second
        {300, 300000, 1000, 1200},
        {300, 100000000, 0, 60000}, // bounded
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkTimeoutMs(c.base, microseconds{c.medianUs}, c.floor), c.expected)
            << c.base << " + 3 x " << c.medianUs << " us, floor " << c.floor;
}

// What the line's wire time leaves unexplained: an adapter's batches show, a line at its pace does not.
TEST(LatencyBeyondTheLine, IsSaidOnlyBeyondTheSlack) {
    const struct {
        long medianUs;
        long wireUs;
        long beyondUs;  // 0: nothing said
    } cases[] = {
        {450, 4200, 0},       // a pseudo-terminal: quicker than a wire
        {4300, 4200, 0},      // a line at its pace
        {8200, 4200, 0},      // exactly the slack
        {16400, 4200, 12200}, // a USB adapter's 16 ms latency timer
    };
    for (const auto& c : cases) {
        const auto beyond = LatencyBeyondTheLine(microseconds{c.medianUs}, microseconds{c.wireUs});
        EXPECT_EQ(beyond.value_or(microseconds{0}), microseconds{c.beyondUs}) << c.medianUs << " us over " << c.wireUs;
    }
}

}  // namespace
}  // namespace veltro9
