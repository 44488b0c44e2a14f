/*
 * Turns a measured speed step into the gains to try next and judges whether a step is good enough.
 * Advise fits a plant, takes SIMC's PI gains for it, replays the step on the model with gentler
 * variants until one stays within the aim, and then limits the move from the gains the step ran
 * with. Gains pass through the page's text and encoding before a replay, so that it uses values
 * the page can write. The remaining functions compare a step's gains or figures with that advice
 * and with the style's limits.
 */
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

Gains SimcGains(const PlantModel& plant, Style style) {
    const double deadTime = std::max(plant.deadTime, kLeastDeadTimeSeconds);
    // With Standard and a dead time of 0.01 s the horizon is 0.02 s; a plant gain of 100 then
    // gives a Kp of 1 / (100 × 0.02) = 0.5.
    const double horizon = RuleOf(style).closedLoopFactor * deadTime + deadTime;
    const double kc = 1.0 / (std::max(plant.gain, 1e-12) * horizon);
    // A pole of 0 is a pure integrator, where 1 / pole has no value, so the other bound stands
    // alone.
    const double integralTime = plant.pole > 0 ? std::min(1.0 / plant.pole, 4.0 * horizon) : 4.0 * horizon;
    return {kc, kc * kIntegralTimeBaseSeconds / integralTime, 0.0};
}

namespace {

Gains Bounded(const Gains& wanted, const Gains& current) {
    const auto bounded = [](double next, double now) {
        // A gain of 0 times any factor stays 0, so from there only the largest gain bounds the
        // move.
        if (now <= 0.0) return std::clamp(next, 0.0, kLargestGain);
        return std::clamp(next, now / kLargestChangeFactor, std::min(now * kLargestChangeFactor, kLargestGain));
    };
    Gains next;
    next.kp = bounded(wanted.kp, current.kp);
    // Ki follows the Kp that was allowed, which keeps the integral time: wanted 1.0 and 2.0 with
    // Kp held to 0.4 asks for a Ki of 0.8, before Ki's own bound.
    next.ki = bounded(next.kp * wanted.ki / std::max(wanted.kp, 1e-12), current.ki);
    next.kd = current.kd;
    return AsWritten(next);
}

// SIMC's gains made gentler, in this order, until the model's step stays within the style's aim.
struct Gentler {
    double kp;           // × SIMC's Kp
    double integralTime;  // × SIMC's integral time
};
constexpr Gentler kGentler[] = {{1.0, 1.0}, {1.0, 2.0}, {0.8, 2.0}, {1.0, 4.0}, {0.7, 4.0}, {0.5, 4.0}, {0.5, 8.0}};
// The replayed step is at least this long, so that a slow integral shows its overshoot.
constexpr double kLeastCheckSeconds = 1.0;

}  // namespace

Gains SuggestGains(const PlantModel& plant, Style style, const Gains& current) {
    return Bounded(SimcGains(plant, style), current);
}

std::optional<Advice> Advise(const StepRecord& step, Style style, std::optional<double> outputLimit) {
    const auto plant = FitPlant(step, outputLimit);
    if (!plant) return std::nullopt;
    Advice advice;
    advice.plant = *plant;
    advice.simc = SimcGains(*plant, style);
    advice.holdingOutput = plant->offset + plant->pole * step.fromRpm / std::max(plant->gain, 1e-12);
    const StyleRule& rule = RuleOf(style);
    // The model leaves out the speed estimate's filter, which the motor shows as a few points more
    // overshoot than the model: the check aims at half the style's target.
    const double aim = std::max(rule.targetOvershootPct / 2.0, rule.acceptedOvershootPct / 5.0);
    const double seconds = std::max(kLeastCheckSeconds, step.samples.back().seconds);
    bool chosen = false;
    for (const Gentler& gentler : kGentler) {
        // Dividing by the integral-time factor slows the integral: the pair 0.8 and 2.0 gives 0.8
        // of SIMC's Kp and 0.4 of its Ki.
        const Gains tried = AsWritten({advice.simc.kp * gentler.kp, advice.simc.ki * gentler.kp / gentler.integralTime, 0.0});
        const StepFigures figures = MeasureStep(PredictResponse(*plant, step, tried, seconds), step.fromRpm, step.toRpm);
        // The aim comes to 0.4 % for Smooth, 2.5 % for Standard and 5 % for Fast. A replay that
        // does not settle is never within it.
        const bool within = figures.settlingTime && figures.overshootPct.value <= aim;
        // Where nothing is within the aim, the one that overshoots least.
        if (!chosen || within || figures.overshootPct.value < advice.predictedOvershootPct) {
            advice.checked = tried;
            advice.predictedOvershootPct = figures.overshootPct.value;
            advice.predictedSettled = figures.settlingTime.has_value();
            chosen = true;
        }
        if (within) break;
    }
    advice.next = Bounded(advice.checked, step.gains);
    return advice;
}

// If SIMC's Kp is 1.0 and the check left 0.5, the first factor allows 0.33 to 0.75 and the second
// 0.5 to 2.0, so Kp must lie from 0.5 to 0.75. Ki is not compared.
bool NearAdvice(const Gains& gains, const Advice& advice) {
    const double ratio = gains.kp / std::max(advice.checked.kp, 1e-12);
    const double ofSimc = gains.kp / std::max(advice.simc.kp, 1e-12);
    return ratio <= kNearSimcFactor && ratio >= 1.0 / kNearSimcFactor && ofSimc >= kLeastOfSimc && ofSimc <= kMostOfSimc;
}

std::optional<double> NoiseBoundKp(double noiseRpm, std::optional<double> outputLimit) {
    if (!outputLimit || !(noiseRpm > 0.0)) return std::nullopt;
    return *outputLimit / (kNoiseDeviationsWithinLimit * noiseRpm);
}

bool FiguresCanTell(const StepFigures& figures, Style style) {
    const double accepted = RuleOf(style).acceptedOvershootPct;
    return figures.overshootPct.uncertainty <= accepted && figures.settlingBand * 100.0 <= accepted;
}

bool MeetsStyle(const StepFigures& figures, const Oscillation& oscillation, Style style) {
    return figures.settlingTime && !oscillation.sustained &&
           figures.overshootPct.value <= RuleOf(style).acceptedOvershootPct && FiguresCanTell(figures, style);
}

namespace {

// Halving or doubling the gains moves what the gains make this much at least: a fifth of the
// overshoot the style accepts, or a fifth of the settling time.
constexpr double kProbeFactor = 2.0;
constexpr double kShapedShare = 0.2;

StepFigures ModelFigures(const PlantModel& plant, const StepRecord& step, const Gains& gains) {
    const double seconds = std::max(kLeastCheckSeconds, step.samples.empty() ? 0.0 : step.samples.back().seconds);
    return MeasureStep(PredictResponse(plant, step, gains, seconds), step.fromRpm, step.toRpm);
}

}  // namespace

// Compares the model with itself, not with the measured figures. For Standard a shift of 0.2 × 10
// = 2 points of overshoot is enough to answer false.
bool LimitSetsFigures(const Advice& advice, const StepRecord& step, Style style) {
    const StepFigures own = ModelFigures(advice.plant, step, step.gains);
    const double points = kShapedShare * RuleOf(style).acceptedOvershootPct;
    for (const double factor : {1.0 / kProbeFactor, kProbeFactor}) {
        const Gains probe{step.gains.kp * factor, step.gains.ki * factor, step.gains.kd};
        const StepFigures other = ModelFigures(advice.plant, step, probe);
        if (std::abs(other.overshootPct.value - own.overshootPct.value) >= points) return false;
        // Settling in only one of the two replays counts as moved, and past this test the other
        // settling time can be read whenever the first exists.
        if (own.settlingTime.has_value() != other.settlingTime.has_value()) return false;
        if (own.settlingTime &&
            std::abs(other.settlingTime->value - own.settlingTime->value) >= kShapedShare * own.settlingTime->value)
            return false;
    }
    return true;
}

}  // namespace veltro9::tuning
