#include "speed_loop.h"

#include <algorithm>
#include <cmath>

namespace veltro9::sim {

namespace {
constexpr double kRadPerSecondPerRpm = 2.0 * 3.14159265358979323846 / 60.0;
constexpr double kCurrentLoopSeconds = 0.001;   // lag of the current loop
constexpr double kSpeedFilterSeconds = 0.006;   // smoothing of the hall-edge speed estimate
constexpr double kSubstepSeconds = 0.00025;     // the shaft is integrated finer than the loop runs
constexpr double kAmpsPerUnit = 0.3;           // output of the law (RPM × gain) to amperes
constexpr double kIntegralTimeBase = 0.01;      // Ki adds its error once per 10 ms
constexpr double kDerivativeTimeBase = 0.01;
constexpr double kStandstillRadPerSecond = 1e-3;
}  // namespace

void Shaft::SetSpeedRpm(double rpm) { omega_ = rpm * kRadPerSecondPerRpm; }

double Shaft::SpeedRpm() const { return omega_ / kRadPerSecondPerRpm; }

void Shaft::Integrate(double commandAmps, double dt, const Mechanics& mechanics) {
    const double resisting = kCoulombFriction + mechanics.load;
    const double inertia = std::max(mechanics.inertia, 1e-6);
    for (double left = dt; left > 0; left -= kSubstepSeconds) {
        const double h = std::min(left, kSubstepSeconds);
        current_ += (commandAmps - current_) * (1.0 - std::exp(-h / kCurrentLoopSeconds));
        const double drive = kTorqueConstant * current_ - mechanics.friction * omega_;
        // At rest the friction and the load hold the shaft until the motor overcomes them.
        if (std::abs(omega_) < kStandstillRadPerSecond && std::abs(drive) <= resisting) {
            omega_ = 0.0;
            continue;
        }
        const double direction = omega_ != 0.0 ? (omega_ > 0 ? 1.0 : -1.0) : (drive > 0 ? 1.0 : -1.0);
        const double next = omega_ + (drive - direction * resisting) / inertia * h;
        // Friction brakes to rest but never turns the shaft the other way.
        omega_ = omega_ != 0.0 && (next > 0) != (omega_ > 0) && std::abs(drive) <= resisting ? 0.0 : next;
    }
}

void SpeedController::Reset() {
    integral_ = 0.0;
    primed_ = false;
}

double SpeedController::CommandAmps(double setpointRpm, double measuredRpm, const LoopGains& gains,
                                    double limitAmps) {
    const double error = setpointRpm - measuredRpm;
    const double slope = primed_ ? (measuredRpm - lastMeasured_) / kLoopPeriod : 0.0;
    lastMeasured_ = measuredRpm;
    primed_ = true;
    const double step = error * kLoopPeriod / kIntegralTimeBase;
    const auto output = [&](double integral) {
        return kAmpsPerUnit * (gains.kp * error + gains.ki * integral - gains.kd * kDerivativeTimeBase * slope);
    };
    const double unlimited = output(integral_ + step);
    if (std::abs(unlimited) <= limitAmps || (unlimited > 0) != (step > 0)) integral_ += step;
    return std::clamp(output(integral_), -limitAmps, limitAmps);
}

double SpeedFilter::Sample(double rpm) {
    window_[next_] = rpm;
    next_ = (next_ + 1) % window_.size();
    double sum = 0.0;
    for (const double each : window_) sum += each;
    const double averaged = sum / static_cast<double>(window_.size());
    filtered_ += (averaged - filtered_) * (1.0 - std::exp(-kLoopPeriod / kSpeedFilterSeconds));
    return filtered_;
}

void SpeedFilter::Reset(double rpm) {
    filtered_ = rpm;
    window_.fill(rpm);
}

void SpeedSensor::Sample(double trueRpm) {
    reported_ = trueRpm != 0.0 && noisy_ ? trueRpm + noise_(random_) : trueRpm;
    filter_.Sample(reported_);
}

void SpeedSensor::Reset(double rpm) {
    reported_ = rpm;
    filter_.Reset(rpm);
}

}  // namespace veltro9::sim
