#pragma once
// The motor behind the speed loop, identified from a measured step: the loop ran with known gains
// and its own law, so the law and the set-point are replayed around a first-order-plus-dead-time
// model and the model that gives the recorded speeds is the plant.

#include <optional>
#include <vector>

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
inline constexpr double kGainScale = 32768.0;
inline constexpr double kLargestGain = 65535.0;  // what a Q15 pair can hold

// The law's output is a current command: 0.3 A per unit, held within 1.5 × the rated current (R40)
// and the maximum current (R2).
inline constexpr double kAmpsPerLawUnit = 0.3;
inline constexpr double kCurrentLimitOfRated = 1.5;
// The law's limit in its own units from R40 and R2 (amperes); none when neither is known.
std::optional<double> LawLimit(double ratedAmps, double maxAmps);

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

// The model fitted to the step. With the law's limit known (LawLimit) it is taken as it is rather
// than fitted, which a step that touches the limit only briefly could not show.
std::optional<PlantModel> FitPlant(const StepRecord& step, std::optional<double> outputLimit = std::nullopt);

// The speed the model predicts for the step with the given gains, every millisecond (for showing
// beside the measured one, and for checking gains before they are tried).
std::vector<SpeedSample> PredictResponse(const PlantModel& plant, const StepRecord& step, const Gains& gains,
                                         double seconds);

}  // namespace veltro9::tuning
