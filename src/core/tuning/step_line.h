#pragma once
// What a step test needs from the driver and the line: the registers it reads and writes, named
// from the register table; how many speed readings the line carries a second; and whether a
// capture holds enough of them for the figures. The command line and the window share it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "step_figures.h"

namespace veltro9::tuning {

struct StepRegisters {
    uint16_t maxCurrent;    // R2, the driver's most current, hundredths of an ampere
    uint16_t current;       // R8, hundredths of an ampere
    uint16_t speed;         // R9–R10, a signed pair
    uint16_t fault;         // R11
    uint16_t ratedCurrent;  // R40, hundredths of an ampere
    uint16_t maxSpeed;      // a signed pair
    uint16_t minSpeed;      // a signed pair
    uint16_t acceleration;  // R51, RPM/s
    uint16_t deceleration;  // R52, RPM/s
    uint16_t gains;         // R74–R79, three Q15 pairs
    uint16_t linkStop;      // R80, seconds without a request before the driver stops the motor
};
const StepRegisters& Registers();

// A sample is the speed pair and the fault code in one read: request and reply on the wire.
inline constexpr uint16_t kSampleRegisters = 3;
// Every so many samples of a capture also read the current (R8, just before the speed): the
// current limit is seen at a quarter of the rate for a cost of under 2 % of the speed readings.
inline constexpr uint16_t kSampleWithCurrentRegisters = kSampleRegisters + 1;
inline constexpr int kCurrentEverySamples = 4;

// The current the speed loop may ask for, in amperes: 150 % of the rated current (R40), or the
// driver's most (R2) where that is less; both in hundredths of an ampere.
inline constexpr double kPeakOverRated = 1.5;
double CurrentLimitAmps(uint16_t ratedHundredths, uint16_t maxHundredths);
inline constexpr size_t kSampleRequestBytes = 8;
inline constexpr size_t kSampleReplyBytes = 5 + 2 * kSampleRegisters;
// Before each frame the line keeps a silence of this many characters.
inline constexpr double kSilenceCharacters = 3.5;

// The readings a second the line carries at most: both frames and their silences, back to back.
double LineReadingsPerSecond(int baud, int bitsPerCharacter);

// The figures of a step need readings this often and this many; fewer describe the line, not the
// motor (a small step settles within tens of milliseconds).
inline constexpr double kLeastSampleRateHz = 100.0;
inline constexpr size_t kLeastSamples = 20;

struct SampleShortfall {
    size_t samples = 0;
    double rateHz = 0.0;
};
// Nothing when the capture holds enough samples for its figures.
std::optional<SampleShortfall> TooFewSamples(const std::vector<SpeedSample>& samples);

// The line setting in which a step test gets enough readings (115200 baud carries ~440 a second).
inline constexpr int kStepTestBaud = 115200;

// The step that judges gains: a few % of the maximum speed up to the operating speed (or up from
// it where the speed below would fall under the minimum), with R51/R52 at their fastest for the
// step alone, so that the set-point jumps, the current limit does not bind, and the response shows
// the loop rather than the ramp.
inline constexpr uint16_t kFastestRamp = 0xFFFF;
inline constexpr double kSmallStepShare = 0.05;
inline constexpr double kLeastSmallStepRpm = 20.0;
// The speed the small step starts from, with the operating speed's sign; minRpm and maxRpm are sizes.
double SmallStepStart(double operatingRpm, double minRpm, double maxRpm);

// A step the current limit set is tried again half as large, toward its target, while it stays
// large enough to stand out of the speed's noise: the new start speed, or nothing when it cannot be.
inline constexpr double kLeastStepOverNoise = 40.0;
std::optional<double> HalvedStepStart(double fromRpm, double toRpm, double noiseRpm);

// A step whose figures are too noisy to tell the style is tried twice as large, away from its
// target, while its start stays within the speed range (minRpm, maxRpm: sizes) on the target's side
// of rest and it stays a small step (a fifth of the maximum speed): the new start, or nothing.
inline constexpr double kLargestSmallStepShare = 0.2;
std::optional<double> DoubledStepStart(double fromRpm, double toRpm, double minRpm, double maxRpm);

}  // namespace veltro9::tuning
