#include "step_engine.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <utility>

namespace veltro9::tuning {

namespace {

double Band(double centre) { return std::max(2.0, std::abs(centre) * kSettlingBand / 2.0); }
constexpr double kSmoothingSeconds = 0.02;  // the speed smoothed for whether it holds
constexpr double kNoiseSeconds = 0.1;       // the noise around it, averaged over this long

}  // namespace

StepEngine::StepEngine(const StepPlan& plan, const Gains& gains) : plan_(plan) {
    run_.gains = gains;
    run_.fromRpm = plan.fromRpm.value_or(0.0);
    run_.toRpm = plan.toRpm;
    run_.rampRpmPerSecond = std::abs(plan.toRpm) > std::abs(run_.fromRpm) ? plan.accelerationRpmPerS
                                                                           : plan.decelerationRpmPerS;
}

double StepEngine::CaptureSeconds() const {
    if (plan_.captureSeconds > 0) return plan_.captureSeconds;
    const double rate = std::max(1.0, run_.rampRpmPerSecond);
    return std::min(kLongestCaptureSeconds, std::abs(run_.toRpm - run_.fromRpm) / rate + kSettleExtraSeconds);
}

double StepEngine::ApproachRate() const {
    return std::max(1.0, plan_.approachRpmPerS > 0 ? plan_.approachRpmPerS : plan_.accelerationRpmPerS);
}

double StepEngine::CalmFrom() const {
    return std::abs(run_.toRpm - run_.fromRpm) / std::max(1.0, run_.rampRpmPerSecond) + kOscillationGraceSeconds;
}

StepEngine::Order StepEngine::Begin() {
    pending_ = plan_.fromRpm && *plan_.fromRpm != 0.0 ? Order::RunToStart : Order::RunToTarget;
    return pending_;
}

StepEngine::Order StepEngine::CommandTaken(double now) {
    commandAt_ = now;
    steadySince_ = nearerSince_ = now;
    nearest_ = 1e300;
    smoothed_.reset();
    noiseSquare_ = 0.0;
    held_ = {};
    lastTwo_.clear();
    switch (pending_) {
        case Order::RunToStart:
            phase_ = Phase::Approach;
            run_.samples.clear();
            nextLook_ = ApproachRate() > 0 ? std::abs(*plan_.fromRpm) / ApproachRate() + kOscillationGraceSeconds +
                                                 kLeastOscillationLook
                                           : 0.0;
            break;
        case Order::RunToTarget:
            phase_ = Phase::Capture;
            run_.samples.clear();
            run_.currents.clear();
            readings_ = 0;
            nextLook_ = CalmFrom() + kLeastOscillationLook;
            break;
        case Order::Stop: phase_ = Phase::Coast; break;
        default: break;
    }
    pending_ = Order::Read;
    return Order::Read;
}

// Waiting for a speed: held within its band for a while, or given up once past its ramp's time
// and no longer nearing it (a heavy motor is waited for as long as it keeps coming).
StepEngine::Order StepEngine::Wait(double now, double rpm, double aim, double change, StepEnding failing) {
    // Whether the speed holds is judged on it smoothed over a few tens of milliseconds, within a
    // band no narrower than its noise around that (a noisy speed is held too).
    // The noise is the readings' own from one to the next (white noise of deviation σ gives second
    // differences of deviation √6·σ): a swing hardly moves it, so a loop that swings on its way
    // does not widen the band it is judged in, as its spread around the smoothed speed did.
    std::optional<double> shortTermSquare;
    if (lastTwo_.size() == 2) {
        const double d = rpm - 2.0 * lastTwo_[1] + lastTwo_[0];
        shortTermSquare = d * d / 6.0;
        lastTwo_.erase(lastTwo_.begin());
    }
    lastTwo_.push_back(rpm);
    if (smoothed_) {
        const double dt = std::max(0.0, now - smoothedAt_);
        const double follow = 1.0 - std::exp(-dt / kSmoothingSeconds);
        *smoothed_ += follow * (rpm - *smoothed_);
        if (shortTermSquare) noiseSquare_ += (1.0 - std::exp(-dt / kNoiseSeconds)) * (*shortTermSquare - noiseSquare_);
    } else {
        smoothed_ = rpm;
    }
    smoothedAt_ = now;
    const double band = std::max(Band(aim), std::sqrt(noiseSquare_));
    if (std::abs(*smoothed_ - aim) > band) {
        steadySince_ = now;
        held_ = {};
    } else if (shortTermSquare) {
        held_.Add(*shortTermSquare);
    }
    if (std::abs(rpm - aim) < nearest_ - band / 2.0) {
        nearest_ = std::abs(rpm - aim);
        nearerSince_ = now;
    }
    if (now - steadySince_ >= kSteadyForSeconds) {
        if (!SwingsSince(steadySince_)) return Order::Done;
        // Held in the band, but swinging in it: that is no speed held.
        steadySince_ = now;
        held_ = {};
    }
    const double rate = std::max(1.0, std::min(plan_.accelerationRpmPerS, plan_.decelerationRpmPerS));
    if (now - commandAt_ > change / rate + kApproachExtraSeconds && now - nearerSince_ > kStillComingSeconds) {
        run_.ending = failing;
        run_.endingRpm = rpm;
        failed_ = true;
        return Order::Stop;
    }
    return Order::Read;
}

bool StepEngine::SwingsSince(double since) const {
    if (phase_ != Phase::Approach) return false;
    const double from = since - commandAt_;
    const auto first = std::lower_bound(run_.samples.begin(), run_.samples.end(), from,
                                        [](const SpeedSample& s, double t) { return s.seconds < t; });
    // Any swing that repeats itself, down to the readings' resolution: the band is for noise only.
    return DetectOscillation(std::vector<SpeedSample>(first, run_.samples.end()), run_.fromRpm, run_.fromRpm, from)
        .sustained;
}

void StepEngine::ApproachAsStep(StepEnding ending, double rpm) {
    run_.toRpm = run_.fromRpm;
    run_.fromRpm = 0.0;
    run_.rampRpmPerSecond = ApproachRate();
    run_.ending = ending;
    run_.endingRpm = rpm;
}

bool StepEngine::ReadsCurrent() const {
    return phase_ == Phase::Capture && plan_.currentLimitAmps > 0 && readings_ % kCurrentEverySamples == 0;
}

StepEngine::Order StepEngine::Reading(double takenAt, double rpm, std::optional<double> amps) {
    run_.lastRpm = rpm;
    switch (phase_) {
        case Phase::Approach: {
            // A loop that swings on its way to the start speed is judged on that way: a step from
            // rest at the driver's own ramp, and the session learns from it.
            const double at = takenAt - commandAt_;
            run_.samples.push_back({at, rpm});
            if (plan_.stopOnOscillation && at >= nextLook_) {
                nextLook_ = at + kLookEverySeconds;
                const double calm = std::abs(run_.fromRpm) / ApproachRate() + kOscillationGraceSeconds;
                if (RecentOscillation(run_.samples, 0.0, run_.fromRpm, calm).sustained) {
                    ApproachAsStep(StepEnding::Oscillating, rpm);
                    return pending_ = Order::Stop;
                }
            }
            const Order next = Wait(takenAt, rpm, run_.fromRpm, std::abs(run_.fromRpm), StepEnding::NotAtStart);
            if (next == Order::Done) {
                run_.noiseRpm = held_.Deviation();  // held at the start speed: its noise, before the step
                return pending_ = Order::RunToTarget;
            }
            if (next == Order::Stop) {
                pending_ = Order::Stop;
                // A tuning learns from a way to the start speed that never settled, as from a swing.
                if (plan_.stopOnOscillation) ApproachAsStep(StepEnding::NotAtStart, rpm);
            }
            return next;
        }
        case Phase::Capture: {
            const double at = takenAt - commandAt_;
            run_.samples.push_back({at, rpm});
            ++readings_;
            if (amps) run_.currents.push_back({at, *amps});
            if (plan_.stopOnOscillation && at >= nextLook_) {
                nextLook_ = at + kLookEverySeconds;
                if (RecentOscillation(run_.samples, run_.fromRpm, run_.toRpm, CalmFrom()).sustained) {
                    run_.ending = StepEnding::Oscillating;
                    run_.endingRpm = rpm;
                    return pending_ = Order::Stop;
                }
            }
            if (at > CaptureSeconds()) return pending_ = Order::Stop;
            return Order::Read;
        }
        case Phase::Coast: {
            const Order next = Wait(takenAt, rpm, 0.0, std::abs(run_.toRpm), StepEnding::NotAtRest);
            if (next == Order::Read) return next;
            Conclude();  // at rest, or given up (the stop went out already): said as not at rest
            return Order::Done;
        }
        default: return Order::Read;
    }
}

void StepEngine::Conclude() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    if (run_.ending == StepEnding::NotAtStart && !plan_.stopOnOscillation) return;
    run_.figures = MeasureStep(run_.samples, run_.fromRpm, run_.toRpm, run_.noiseRpm);
    WidenForTiming(run_.figures);
    if (plan_.currentLimitAmps > 0)
        run_.figures.currentLimit =
            JudgeCurrentLimit(run_.currents, plan_.currentLimitAmps, run_.samples, run_.fromRpm, run_.toRpm);
    run_.oscillation = RecentOscillation(run_.samples, run_.fromRpm, run_.toRpm, CalmFrom());
    if (run_.ending == StepEnding::Measured || run_.ending == StepEnding::Oscillating) {
        run_.shortfall = TooFewSamples(run_.samples);
        if (run_.shortfall) run_.ending = StepEnding::TooFewSamples;
    }
}

Oscillation RecentOscillation(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm, double calmFrom) {
    if (samples.empty()) return {};
    const double from = std::max(calmFrom, samples.back().seconds - kOscillationWindowSeconds);
    const auto first = std::lower_bound(samples.begin(), samples.end(), from,
                                        [](const SpeedSample& s, double t) { return s.seconds < t; });
    return DetectOscillation(std::vector<SpeedSample>(first, samples.end()), fromRpm, toRpm, from);
}

namespace {

// A point whatever the locale: the rows are read by other programs.
void Append(std::string& text, double value, int decimals) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    text.append(digits, end);
}

}  // namespace

std::string StepCsvRows(const StepRun& run, int number) {
    std::string rows;
    for (const SpeedSample& s : run.samples) {
        rows += std::to_string(number);
        for (const auto& [value, decimals] : {std::pair{run.gains.kp, 3}, {run.gains.ki, 3}, {run.gains.kd, 3},
                                              {s.seconds, 6}, {run.toRpm, 0}, {s.rpm, 0}}) {
            rows += ',';
            Append(rows, value, decimals);
        }
        rows += '\n';
    }
    return rows;
}

}  // namespace veltro9::tuning
