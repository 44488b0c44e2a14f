#include "gain_suggestion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "device/encodings.h"

namespace veltro9::tuning {

namespace {

std::string PageText(double gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::clamp(gain, 0.0, kLargestGain));
    return text;
}

}  // namespace

Gains GainsFromPairs(uint32_t kp, uint32_t ki, uint32_t kd) {
    return {double(kp) / kGainScale, double(ki) / kGainScale, double(kd) / kGainScale};
}

std::array<uint32_t, 3> GainPairs(const Gains& gains) {
    return {EncodeGain(PageText(gains.kp)), EncodeGain(PageText(gains.ki)), EncodeGain(PageText(gains.kd))};
}

Gains AsWritten(const Gains& gains) {
    const auto pairs = GainPairs(gains);
    return GainsFromPairs(pairs[0], pairs[1], pairs[2]);
}

const StyleRule& RuleOf(Style style) {
    for (const StyleRule& rule : kStyles)
        if (rule.style == style) return rule;
    return kStyles[1];
}

Gains SuggestGains(const PlantModel& plant, Style style, const Gains& current) {
    const double deadTime = std::max(plant.deadTime, kLeastDeadTimeSeconds);
    const double horizon = RuleOf(style).closedLoopFactor * deadTime + deadTime;
    const double kc = 1.0 / (std::max(plant.gain, 1e-12) * horizon);
    const double integralTime = plant.pole > 0 ? std::min(1.0 / plant.pole, 4.0 * horizon) : 4.0 * horizon;
    const auto bounded = [](double next, double now) {
        if (now <= 0.0) return std::clamp(next, 0.0, kLargestGain);
        return std::clamp(next, now / kLargestChangeFactor, std::min(now * kLargestChangeFactor, kLargestGain));
    };
    Gains next;
    next.kp = bounded(kc, current.kp);
    next.ki = bounded(next.kp * kIntegralTimeBaseSeconds / integralTime, current.ki);
    next.kd = current.kd;
    return AsWritten(next);
}

bool MeetsStyle(const StepFigures& figures, const Oscillation& oscillation, Style style) {
    return figures.settlingTime && !oscillation.sustained &&
           figures.overshootPct.value <= RuleOf(style).acceptedOvershootPct;
}

}  // namespace veltro9::tuning
