#pragma once
// From the plant identified from a measured step to the speed loop's next gains: SIMC's rule for a
// PI controller on that model, and whether a step meets the style.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/encodings.h"
#include "plant_identification.h"
#include "step_figures.h"

namespace veltro9::tuning {

Gains GainsFromPairs(uint32_t kp, uint32_t ki, uint32_t kd);
// As the page writes them: each gain at the page's three decimals, × 32768, truncated.
std::array<uint32_t, 3> GainPairs(const Gains& gains);
// The gains the page would show after writing these (three decimals, Q15).
Gains AsWritten(const Gains& gains);

enum class Style { Smooth, Standard, Fast };
struct StyleRule {
    Style style;
    const char* name;         // on the command line
    double closedLoopFactor;  // SIMC's τc as a multiple of θ
    double targetOvershootPct;
    double acceptedOvershootPct;
};
inline constexpr StyleRule kStyles[] = {
    {Style::Smooth, "smooth", 2.0, 0.0, 2.0},
    {Style::Standard, "standard", 1.0, 5.0, 10.0},
    {Style::Fast, "fast", 0.5, 10.0, 15.0},
};
const StyleRule& RuleOf(Style style);

// The speed estimate and the loop's period hide anything faster than this from the fit.
inline constexpr double kLeastDeadTimeSeconds = 0.005;
// How much a suggestion may move each gain from the one tried, either way, in one session step.
inline constexpr double kLargestChangeFactor = 4.0;

// SIMC: Kp = 1/(g(τc + θ)), integral time min(1/a, 4(τc + θ)); Kd stays as it was.
Gains SuggestGains(const PlantModel& plant, Style style, const Gains& current);

// SIMC's PI for the plant as the rule gives it, neither checked nor bounded (Kd 0): the figure a
// suggestion is said beside.
Gains SimcGains(const PlantModel& plant, Style style);

// The advice from one measured step: the plant identified from it, SIMC's gains for that plant,
// and the gains to try next. On a motor that is nearly an integrator SIMC's short integral time
// overshoots a set-point step, so the model replays the same step first: where it would overshoot
// the style's aim the integral is made slower (up to 8 ×) and Kp lower (down to ½ SIMC's).
struct Advice {
    PlantModel plant;
    Gains simc;
    Gains checked;  // SIMC's as the model's check leaves them, at the page's three decimals
    Gains next;     // checked, each gain moved at most kLargestChangeFactor from the step's, Kd kept
    double predictedOvershootPct = 0.0;  // of the checked gains on the model
    bool predictedSettled = false;
    // The law's output that holds the start speed: the load and the friction together (the fit
    // may trade one for the other, never their sum).
    double holdingOutput = 0.0;
};
std::optional<Advice> Advise(const StepRecord& step, Style style, std::optional<double> outputLimit = std::nullopt);

// A step's gains are SIMC's for the plant when Kp is within this factor of the checked Kp, and
// within kLeastOfSimc-kMostOfSimc of SIMC's own (the check may halve it, the factor widen that).
inline constexpr double kNearSimcFactor = 1.5;
inline constexpr double kLeastOfSimc = 0.5;
inline constexpr double kMostOfSimc = 2.0;
bool NearAdvice(const Gains& gains, const Advice& advice);

// Whether the current limit, not the gains, makes what a step shows: the identified plant (with the
// driver's limit) replayed with the step's gains halved and with them doubled gives nearly the same
// overshoot and settling time. A small fast step reaches the limit with nearly any Kp (the ramp's
// feed-forward alone asks for more at once), yet what follows is the gains' own work: where
// halving or doubling them moves it, the step tells them.
bool LimitSetsFigures(const Advice& advice, const StepRecord& step, Style style);

// Kp times the speed's noise is the current's noise: the largest Kp that keeps five of its
// deviations within the law's limit, none when the limit is not known.
inline constexpr double kNoiseDeviationsWithinLimit = 5.0;
std::optional<double> NoiseBoundKp(double noiseRpm, std::optional<double> outputLimit);

// Whether a step's figures can tell the style at all: the overshoot's bound and the settling band
// (widened for the noise) no wider than the overshoot the style accepts. A noisy speed on a small
// step cannot tell 9 % from 0 % (e.g. 9.31 ± 80 %): that is not met, whatever the value.
bool FiguresCanTell(const StepFigures& figures, Style style);

// The oscillation check starts this long after the ramp ends.
inline constexpr double kOscillationGraceSeconds = 0.3;

// Whether a step meets the style: settled, not swinging, overshoot within the style's limit, and
// figures that can tell it (FiguresCanTell).
bool MeetsStyle(const StepFigures& figures, const Oscillation& oscillation, Style style);

}  // namespace veltro9::tuning
