#include "tuning/step_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace veltro9::tuning {
namespace {

// Request, reply and a 3.5-character silence before each: what a line of each speed carries.
TEST(StepLine, TheLineCarriesItsFramesAndTheirSilences) {
    const struct {
        int baud, bits;
        long readings;
    } lines[] = {
        {9600, 10, 37}, {19200, 10, 74}, {38400, 10, 148}, {115200, 10, 443}, {115200, 11, 403}, {0, 10, 0},
    };
    for (const auto& line : lines)
        EXPECT_EQ(std::lround(LineReadingsPerSecond(line.baud, line.bits)), line.readings) << line.baud << " " << line.bits;
}

std::vector<SpeedSample> Evenly(size_t count, double perSecond) {
    std::vector<SpeedSample> samples;
    for (size_t i = 0; i < count; ++i) samples.push_back({double(i) / perSecond, 0.0});
    return samples;
}

// Enough readings, often enough; a capture with none, one, a few or too slow ones is short.
TEST(StepLine, ACaptureNeedsEnoughReadingsOftenEnough) {
    const struct {
        const char* name;
        std::vector<SpeedSample> samples;
        bool enough;
    } cases[] = {
        {"none", {}, false},
        {"one", Evenly(1, 400), false},
        {"too few, fast", Evenly(kLeastSamples - 1, 400), false},
        {"many, at the factory line's pace", Evenly(100, 37), false},
        {"many, just fast enough", Evenly(100, kLeastSampleRateHz * 1.01), true},
        {"a 2 ms late driver at 115200", Evenly(500, 230), true},
    };
    for (const auto& c : cases) {
        const auto shortfall = TooFewSamples(c.samples);
        EXPECT_EQ(!shortfall, c.enough) << c.name;
        if (shortfall) {
            EXPECT_EQ(shortfall->samples, c.samples.size()) << c.name;
        }
    }
}

// The judging step ends at the operating speed, 5 % of the maximum below it; where that falls under
// the minimum speed it goes up from the operating speed instead; the sign follows the direction.
TEST(StepLine, TheSmallStepEndsAtTheOperatingSpeedWithinTheRange) {
    const struct {
        double operating, minRpm, maxRpm, from;
    } cases[] = {
        {1000, 100, 3000, 850},    // 150 RPM below
        {-1000, 100, 3000, -850},  // reversing: below in size
        {200, 100, 3000, 350},     // 50 RPM would be under the minimum: up instead
        {250, 100, 3000, 100},     // exactly the minimum is within the range
        {300, 0, 200, 280},        // a slow motor still gets a 20 RPM step
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmallStepStart(c.operating, c.minRpm, c.maxRpm), c.from) << c.operating << " in " << c.minRpm << "–" << c.maxRpm;
}

// A step the current limit set is tried half as large toward its target, in either direction,
// until half of it would be under 20 RPM or under 40 times the speed's noise.
TEST(StepLine, ALimitSetStepIsHalvedWhileItStandsOutOfTheNoise) {
    const struct {
        double from, to, noise;
        std::optional<double> halved;
    } cases[] = {
        {850, 1000, 0.5, 925},          // 150 RPM → 75
        {-850, -1000, 0.5, -925},       // reversing
        {1150, 1000, 0.5, 1075},        // a step down, toward its target
        {925, 1000, 0.5, 963},          // 37.5 rounded to whole RPM
        {960, 1000, 0.5, 980},          // half of it exactly 20 RPM: still a step
        {962, 1000, 0.5, std::nullopt},  // half of it 19 RPM: under 20
        {981, 1000, 0.0, std::nullopt},  // 9.5 RPM: under 20
        {925, 1000, 2.2, std::nullopt},  // 37.5 RPM is under 40 × 2.2 RPM of noise
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalvedStepStart(c.from, c.to, c.noise), c.halved) << c.from << " → " << c.to << ", noise " << c.noise;
}

// A step too noisy to tell the style is tried twice as large away from its target, in either
// direction, while it stays a fifth of the maximum speed and its start stays within the range on
// the target's side of rest.
TEST(StepLine, ANoisyStepIsDoubledWhileItStaysSmallAndInRange) {
    const struct {
        double from, to, minRpm, maxRpm;
        std::optional<double> doubled;
    } cases[] = {
        {850, 1000, 0, 3000, 700},             // 150 RPM → 300
        {-850, -1000, 0, 3000, -700},          // reversing
        {1150, 1000, 0, 3000, 1300},           // a step down, away from its target
        {700, 1000, 0, 3000, 400},             // 600 RPM: a fifth of 3000 exactly
        {700, 1000, 0, 2999, std::nullopt},    // beyond a fifth of the maximum
        {850, 1000, 750, 3000, std::nullopt},  // its start under the minimum speed
        {100, 150, 0, 3000, 50},               // toward rest, still on the target's side
        {50, 150, 0, 3000, std::nullopt},      // across rest: -50
        {75, 150, 0, 3000, 0},                 // from rest itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubledStepStart(c.from, c.to, c.minRpm, c.maxRpm), c.doubled)
            << c.from << " → " << c.to << " in " << c.minRpm << "–" << c.maxRpm;
}

}  // namespace
}  // namespace veltro9::tuning
