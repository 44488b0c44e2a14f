/*
 * Turns the register table, the line setting and a capture's samples into what a step test needs.
 * Register addresses are looked up by key once and then shared; the rest are pure calculations
 * that keep no state. The step starts build on each other: one picks a first start below or above
 * the operating speed, the others move it towards or away from an unchanged target.
 */
#include "step_line.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "device/register_map.h"

namespace veltro9::tuning {

namespace {

uint16_t Named(const char* key) {
    const RegisterRow* row = FindRegisterByKey(key);
    if (!row) throw std::logic_error(std::string("no register ") + key);
    return row->address;
}

}  // namespace

const StepRegisters& Registers() {
    // The order must follow the fields of StepRegisters: all are uint16_t, so two swapped keys
    // would still compile. A missing key throws on the first call.
    static const StepRegisters registers{Named("max_current"),      Named("current"),          Named("speed_h"),
                                         Named("abnormal_state"),       Named("rate_current"),
                                         Named("max_speed_h"),      Named("min_speed_h"),
                                         Named("default_inc_acc"),  Named("default_dec_acc"),
                                         Named("speed_pi_p_h"),     Named("comm_stop_time")};
    return registers;
}

double CurrentLimitAmps(uint16_t ratedHundredths, uint16_t maxHundredths) {
    return std::min(kPeakOverRated * ratedHundredths, double(maxHundredths)) / 100.0;
}

double LineReadingsPerSecond(int baud, int bitsPerCharacter) {
    if (baud <= 0 || bitsPerCharacter <= 0) return 0.0;
    // 8 + 11 bytes and two silences of 3.5 make 26 characters: at 115200 baud and 10 bits each,
    // about 443 readings a second.
    const double characters = double(kSampleRequestBytes + kSampleReplyBytes) + 2.0 * kSilenceCharacters;
    return double(baud) / (characters * double(bitsPerCharacter));
}

std::optional<SampleShortfall> TooFewSamples(const std::vector<SpeedSample>& samples) {
    const double span = samples.size() > 1 ? samples.back().seconds - samples.front().seconds : 0.0;
    // Counts gaps, not samples: 21 samples over 0.2 s are 100 Hz.
    const double rate = span > 0 ? double(samples.size() - 1) / span : 0.0;
    if (samples.size() >= kLeastSamples && rate >= kLeastSampleRateHz) return std::nullopt;
    return SampleShortfall{samples.size(), rate};
}

double SmallStepStart(double operatingRpm, double minRpm, double maxRpm) {
    const double size = std::max(kLeastSmallStepRpm, kSmallStepShare * maxRpm);
    const double below = std::abs(operatingRpm) - size;
    // Worked on sizes, the sign put back last: -100 with a minimum of 90 and a maximum of 3000
    // starts at -250.
    return std::copysign(below >= minRpm ? below : std::abs(operatingRpm) + size, operatingRpm);
}

std::optional<double> HalvedStepStart(double fromRpm, double toRpm, double noiseRpm) {
    // Signed, so a downward step stays downward: 850 to 1000 restarts at 925.
    const double half = (toRpm - fromRpm) / 2.0;
    if (std::abs(half) < std::max(kLeastSmallStepRpm, kLeastStepOverNoise * noiseRpm)) return std::nullopt;
    return std::round(toRpm - half);
}

std::optional<double> DoubledStepStart(double fromRpm, double toRpm, double minRpm, double maxRpm) {
    const double twice = 2.0 * (toRpm - fromRpm);
    const double from = std::round(toRpm - twice);
    // Rest has no side, so a start of 0 skips the sign test, but it still fails any minimum above
    // 0.
    if (std::abs(twice) > kLargestSmallStepShare * maxRpm || std::abs(from) < minRpm ||
        (from != 0.0 && std::signbit(from) != std::signbit(toRpm)))
        return std::nullopt;
    return from;
}

}  // namespace veltro9::tuning
