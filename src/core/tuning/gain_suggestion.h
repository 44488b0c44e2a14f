#pragma once
// From a measured step to the speed loop's next gains: a first-order-plus-dead-time model of the
// motor fitted to the response (the loop's own law and the ramped set-point replayed around it),
// SIMC's rule for a PI controller on that model, and when a tuning session is done.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/encodings.h"
#include "step_figures.h"

namespace veltro9::tuning {

// The driver's speed loop: Kp, Ki, Kd as the PID page shows them (the Q15 pairs over 32768); the
// law u = Kp·e + Ki·Σe·(T/10 ms) − Kd·(10 ms)·dy/dt + F·dr/dt, run every millisecond, with the
// ramp's torque for the nominal motor fed forward (F per RPM/s of the set-point's ramp).
struct Gains {
    double kp = 0.0;
    double ki = 0.0;
    double kd = 0.0;
    bool operator==(const Gains& o) const { return kp == o.kp && ki == o.ki && kd == o.kd; }
};
inline constexpr double kLoopPeriodSeconds = 0.001;
inline constexpr double kIntegralTimeBaseSeconds = 0.01;
inline constexpr double kRampFeedForward = 0.020944;  // F: units of the law's output per RPM/s
inline constexpr double kLargestGain = 65535.0;  // what a Q15 pair can hold

Gains GainsFromPairs(uint32_t kp, uint32_t ki, uint32_t kd);
// As the page writes them: each gain at the page's three decimals, × 32768, truncated.
std::array<uint32_t, 3> GainPairs(const Gains& gains);
// The gains the page would show after writing these (three decimals, Q15).
Gains AsWritten(const Gains& gains);

// The measured step and what the driver did to make it.
struct StepRecord {
    std::vector<SpeedSample> samples;
    double fromRpm = 0.0;
    double toRpm = 0.0;
    double rampRpmPerSecond = 0.0;  // the set-point's ramp (R51 up, R52 down)
    Gains gains;
};

// dy/dt = g·(u(t − θ) − d) − a·y: g the speed the loop's output buys per second, a the pull of
// friction back to rest (0 for a pure integrator), θ the dead time, d the output that holds the load;
// u is held within ± the limit, as the driver's current is.
struct PlantModel {
    double gain = 0.0;       // g, RPM/s per unit of the law's output
    double pole = 0.0;       // a, 1/s
    double deadTime = 0.0;   // θ, s
    double offset = 0.0;     // d
    double outputLimit = 1e300;  // the driver's current limit, in units of the law's output
    double rmsErrorRpm = 0.0;  // of the fit over the samples
};

std::optional<PlantModel> FitPlant(const StepRecord& step);

// The speed the model predicts for the step with the given gains, every millisecond (for showing
// beside the measured one).
std::vector<SpeedSample> PredictResponse(const PlantModel& plant, const StepRecord& step, const Gains& gains,
                                         double seconds);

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

// The oscillation check starts this long after the ramp ends.
inline constexpr double kOscillationGraceSeconds = 0.3;

// Whether a step meets the style: settled, not swinging, overshoot within the style's limit.
bool MeetsStyle(const StepFigures& figures, const Oscillation& oscillation, Style style);

}  // namespace veltro9::tuning
