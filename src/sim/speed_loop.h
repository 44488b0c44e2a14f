#pragma once
// The motor and load behind the simulated driver, and the driver's speed loop that drives them.
// Physical units inside (N·m, kg·m², rad/s); the loop works in RPM and amperes as the driver does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace veltro9::sim {

// The shaft: a motor with its load. Defaults are the simulator's nominal motor.
struct Mechanics {
    double inertia = 0.006;      // kg·m², rotor and load together
    double friction = 0.0016;    // viscous friction, N·m per rad/s
    double load = 0.0;           // load torque, N·m, always against the motion
    double speedNoiseRpm = 0.0;  // standard deviation of the speed measurement
};

inline constexpr double kTorqueConstant = 0.1;    // N·m/A
inline constexpr double kCoulombFriction = 0.1;   // N·m: a tenth of the rated torque, the no-load current
inline constexpr double kLoopPeriod = 0.001;      // s, the speed loop's rate
inline constexpr double kPeakOverRated = 1.5;     // the loop may ask for 150 % of the rated current

// Gains as the driver holds them: the Q15 pairs of R74–R79 divided by 32768.
struct LoopGains {
    double kp = 0.0;
    double ki = 0.0;
    double kd = 0.0;
};

// Shaft speed from the torque balance J·dω/dt = Kt·i − B·ω − (Coulomb + load)·sign(ω); the
// current follows its command with the lag of the driver's current loop.
class Shaft {
public:
    void Integrate(double commandAmps, double dt, const Mechanics& mechanics);
    void SetSpeedRpm(double rpm);
    void Release() { current_ = 0.0; }
    double SpeedRpm() const;
    double CurrentAmps() const { return current_; }

private:
    double omega_ = 0.0;  // rad/s
    double current_ = 0.0;
};

// The PI(D) law on the speed error, run once per loop period: integral per 10 ms, derivative on the
// measured speed so that a set-point step does not kick; the integral stops while the output is
// limited and would grow further (anti-windup).
class SpeedController {
public:
    void Reset();
    double CommandAmps(double setpointRpm, double measuredRpm, const LoopGains& gains, double limitAmps);

private:
    double integral_ = 0.0;  // RPM·(10 ms)
    double lastMeasured_ = 0.0;
    bool primed_ = false;
};

// The driver's speed estimate from hall edges: averaged over the last few milliseconds, then
// smoothed. The loop passes its set-point through the same filter, so that both lag alike and
// the shaft follows the set-point itself rather than running ahead of a late estimate.
class SpeedFilter {
public:
    double Sample(double rpm);
    void Reset(double rpm);
    double Value() const { return filtered_; }

private:
    std::array<double, 5> window_{};  // one sample per loop tick
    size_t next_ = 0;
    double filtered_ = 0.0;
};

// The measured speed: the true speed with the measurement's noise (the live status shows it),
// and its filtered estimate, which the loop sees.
class SpeedSensor {
public:
    explicit SpeedSensor(double noiseRpm) : noise_(0.0, noiseRpm > 0 ? noiseRpm : 1.0), noisy_(noiseRpm > 0) {}
    void Sample(double trueRpm);
    void Reset(double rpm);
    double ReportedRpm() const { return reported_; }
    double FilteredRpm() const { return filter_.Value(); }

private:
    std::mt19937 random_{20240917u};
    std::normal_distribution<double> noise_;
    bool noisy_;
    double reported_ = 0.0;
    SpeedFilter filter_;
};

}  // namespace veltro9::sim
