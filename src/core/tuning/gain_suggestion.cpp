/*
 * Fits a motor model to a measured step by simulation and derives the next gains from it. FitPlant
 * replays the loop for many candidate models, scores each against the samples and refines the best
 * few with a simplex search. PredictResponse runs the same replay with other gains. SuggestGains
 * takes the model and the gains last tried, limits the change and rounds to what the page can
 * show. No state is kept between calls.
 */
#include "gain_suggestion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "device/encodings.h"

namespace veltro9::tuning {

namespace {

constexpr double kLargestDeadTime = 0.1;  // s; a longer one is no speed loop
constexpr double kLargestPole = 50.0;     // 1/s
constexpr int kFitIterations = 400;
constexpr size_t kFitStarts = 4;
constexpr double kLeastLogLimit = -4.0;   // the limit's acceleration: from e^-4 of the ramp
constexpr double kLargestLogLimit = 6.0;  // to e^6 of it, which never binds

std::string PageText(double gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::clamp(gain, 0.0, kLargestGain));
    return text;
}

// Holds at `to` once there, in either direction: 0 to 1000 at 2000 RPM/s gives 500 at 0.25 s and
// 1000 from 0.5 s on.
double Ramp(double from, double to, double rate, double t) {
    const double reach = rate * t;
    return to > from ? std::min(to, from + reach) : std::max(to, from - reach);
}

// The loop replayed around the model, one driver tick at a time; y every millisecond from t = 0.
std::vector<double> Replay(const PlantModel& plant, const StepRecord& step, const Gains& gains, double seconds) {
    const auto ticks = static_cast<size_t>(std::ceil(seconds / kLoopPeriodSeconds)) + 1;
    // The dead time counts in whole ticks, so the cost does not change for moves of θ within one
    // tick; FitPlant's steps of 4 ms and 2 ms are wide enough to cross ticks.
    const auto delayTicks = static_cast<size_t>(std::lround(plant.deadTime / kLoopPeriodSeconds));
    const double rate = std::max(step.rampRpmPerSecond, 1.0);
    const bool fromRest = step.fromRpm == 0.0;
    const double direction = step.toRpm >= step.fromRpm ? 1.0 : -1.0;
    // Running at `from`, the integral already holds what keeps it there; from rest it starts empty.
    const double holding = plant.offset + plant.pole * step.fromRpm / std::max(plant.gain, 1e-12);
    // The holding output is the model solved for dy/dt = 0; divided by Ki it is the sum that
    // produces it. Without Ki there is no such sum.
    double integral = fromRest || gains.ki == 0.0 ? 0.0 : holding / gains.ki;
    std::deque<double> pending(delayTicks, fromRest ? 0.0 : holding);
    std::vector<double> y(ticks, step.fromRpm);
    double speed = step.fromRpm, previous = speed;
    double lastTarget = step.fromRpm;
    for (size_t k = 1; k < ticks; ++k) {
        const double target = Ramp(step.fromRpm, step.toRpm, rate, double(k) * kLoopPeriodSeconds);
        // Nonzero only while the set-point moves: a ramp of 1000 RPM/s adds 20.944, and nothing
        // once the target is reached.
        const double feedForward = kRampFeedForward * (target - lastTarget) / kLoopPeriodSeconds;
        lastTarget = target;
        const double error = target - speed;
        // One tick is a tenth of the time base, so an error of 10 RPM adds 1 to the sum.
        integral += error * kLoopPeriodSeconds / kIntegralTimeBaseSeconds;
        const double slope = (speed - previous) / kLoopPeriodSeconds;
        const double law = gains.kp * error + gains.ki * integral - gains.kd * kIntegralTimeBaseSeconds * slope;
        const double limited = std::clamp(law + feedForward, -plant.outputLimit, plant.outputLimit);
        // The driver stops integrating while its output is held at the limit.
        if (limited != law + feedForward && gains.ki != 0.0) integral -= error * kLoopPeriodSeconds / kIntegralTimeBaseSeconds;
        // The queue is the dead time. Pushing before reading matters: with no delay the queue is
        // empty here, and this tick's own output must come straight back out.
        pending.push_back(limited);
        const double output = pending.front();
        pending.pop_front();
        previous = speed;
        speed += kLoopPeriodSeconds * (plant.gain * (output - plant.offset) - plant.pole * speed);
        // Started from rest, friction and load hold the shaft rather than turn it backwards.
        if (fromRest && speed * direction < 0.0) speed = 0.0;
        // An unstable candidate can overflow. A finite value keeps NaN out of the costs, which the
        // sorts could not order.
        if (!std::isfinite(speed)) speed = 1e12;
        y[k] = speed;
    }
    return y;
}

// Samples must not be empty. Each one is compared with the nearest replayed tick; those before
// time 0 have no counterpart and are skipped.
double RmsError(const PlantModel& plant, const StepRecord& step) {
    const double seconds = step.samples.back().seconds;
    const std::vector<double> y = Replay(plant, step, step.gains, seconds);
    double sum = 0.0;
    size_t n = 0;
    for (const SpeedSample& s : step.samples) {
        if (s.seconds < 0) continue;
        const auto k = std::min(y.size() - 1, static_cast<size_t>(std::lround(s.seconds / kLoopPeriodSeconds)));
        // The cap keeps the result of a diverging replay at or below 1e6, still better than the
        // 1e12 that stands for no usable result.
        const double d = std::min(std::abs(y[k] - s.rpm), 1e6);
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 1e12;
}

// Parameters as the search sees them: log g, a, θ, and the offset and the output's limit as the
// accelerations they stand for, in units of the ramp.
constexpr size_t kParameters = 5;
using Vector = std::array<double, kParameters>;
struct Point {
    Vector x;
    double cost;
};

// Dividing by the gain turns an acceleration into the output that causes it: with a ramp of 2000
// RPM/s and a gain of 100, x[3] = 0.1 gives an offset of 2. The exponentials keep gain and limit
// positive whatever the search tries.
PlantModel ModelAt(const Vector& x, double rate) {
    PlantModel m;
    m.gain = std::exp(x[0]);
    m.pole = std::clamp(x[1], 0.0, kLargestPole);
    m.deadTime = std::clamp(x[2], 0.0, kLargestDeadTime);
    m.offset = x[3] * rate / m.gain;
    m.outputLimit = std::exp(x[4]) * rate / m.gain;
    return m;
}

// Nelder-Mead: the cost is smooth enough and four parameters few enough.
Point Minimise(const std::function<double(const Vector&)>& cost, const Vector& start, const Vector& steps) {
    // One point more than there are parameters: the start, and one point moved along each axis.
    std::array<Point, kParameters + 1> simplex;
    simplex[0] = {start, cost(start)};
    for (size_t i = 0; i < kParameters; ++i) {
        auto x = start;
        x[i] += steps[i];
        simplex[i + 1] = {x, cost(x)};
    }
    const auto byCost = [](const Point& a, const Point& b) { return a.cost < b.cost; };
    // Runs a fixed number of rounds with no convergence test. The sort opening each round puts the
    // best point first and the worst last, which the steps below rely on.
    for (int iteration = 0; iteration < kFitIterations; ++iteration) {
        std::sort(simplex.begin(), simplex.end(), byCost);
        constexpr size_t kWorst = kParameters;
        Vector centre{};
        for (size_t i = 0; i < kWorst; ++i)
            for (size_t j = 0; j < kParameters; ++j) centre[j] += simplex[i].x[j] / double(kWorst);
        // A point on the line through the centre of the others and the worst: t = 1 is the worst
        // itself, 0 the centre, -1 its mirror image, -2 twice as far out, 0.5 halfway back.
        const auto along = [&](double t) {
            Vector x;
            for (size_t j = 0; j < kParameters; ++j) x[j] = centre[j] + t * (simplex[kWorst].x[j] - centre[j]);
            return Point{x, cost(x)};
        };
        const Point reflected = along(-1.0);
        if (reflected.cost < simplex[0].cost) {
            const Point expanded = along(-2.0);
            simplex[kWorst] = expanded.cost < reflected.cost ? expanded : reflected;
        } else if (reflected.cost < simplex[kWorst - 1].cost) {
            simplex[kWorst] = reflected;
        } else {
            const Point contracted = along(0.5);
            if (contracted.cost < simplex[kWorst].cost) {
                simplex[kWorst] = contracted;
            } else {
                // Nothing on the line helped, so every point but the best moves halfway towards
                // it; the best is never lost.
                for (size_t i = 1; i <= kWorst; ++i) {
                    for (size_t j = 0; j < kParameters; ++j) simplex[i].x[j] = (simplex[i].x[j] + simplex[0].x[j]) / 2.0;
                    simplex[i].cost = cost(simplex[i].x);
                }
            }
        }
    }
    // The last round may have put a new best point in the worst place.
    std::sort(simplex.begin(), simplex.end(), byCost);
    return simplex[0];
}

}  // namespace

Gains GainsFromPairs(uint32_t kp, uint32_t ki, uint32_t kd) {
    return {double(kp) / kGainScale, double(ki) / kGainScale, double(kd) / kGainScale};
}

std::array<uint32_t, 3> GainPairs(const Gains& gains) {
    return {EncodeGain(PageText(gains.kp)), EncodeGain(PageText(gains.ki)), EncodeGain(PageText(gains.kd))};
}

// Goes through the pairs and back, so 0.1 becomes 3276 and returns as about 0.09998.
Gains AsWritten(const Gains& gains) {
    const auto pairs = GainPairs(gains);
    return GainsFromPairs(pairs[0], pairs[1], pairs[2]);
}

std::optional<PlantModel> FitPlant(const StepRecord& step) {
    if (step.samples.size() < 10 || step.toRpm == step.fromRpm || step.gains.kp <= 0.0) return std::nullopt;
    const double rate = std::max(step.rampRpmPerSecond, 1.0);
    // Out-of-range parameters get a cost no replay can reach. With ModelAt's clamps alone the cost
    // would be flat out there and the search could drift away.
    const auto cost = [&](const Vector& x) {
        if (x[1] < 0 || x[1] > kLargestPole || x[2] < 0 || x[2] > kLargestDeadTime || x[4] < kLeastLogLimit ||
            x[4] > kLargestLogLimit)
            return 1e12;
        return RmsError(ModelAt(x, rate), step);
    };
    // A coarse look over g, θ and the limit first; the search then starts from the best few, since
    // a limit that binds for part of the step leaves more than one valley.
    std::vector<Point> grid;
    // Each step multiplies the gain by about 1.42, giving 47 gains and, with the dead times and
    // limits, 423 replays.
    for (double logGain = std::log(0.01); logGain < std::log(1e5); logGain += 0.35)
        for (const double deadTime : {0.003, 0.01, 0.03})
            for (const double logLimit : {-1.0, 0.5, 3.0}) {
                const Vector x{logGain, 0.3, deadTime, 0.0, logLimit};
                grid.push_back({x, cost(x)});
            }
    std::partial_sort(grid.begin(), grid.begin() + kFitStarts, grid.end(),
                      [](const Point& a, const Point& b) { return a.cost < b.cost; });
    Point found{{}, 1e300};
    for (size_t start = 0; start < kFitStarts; ++start) {
        Point local = Minimise(cost, grid[start].x, {0.3, 0.5, 0.004, 0.2, 0.5});
        local = Minimise(cost, local.x, {0.1, 0.2, 0.002, 0.1, 0.2});  // restarted: a simplex may have collapsed
        if (local.cost < found.cost) found = local;
    }
    // A poor fit is returned as well; its error in RPM is the only sign of it.
    PlantModel model = ModelAt(found.x, rate);
    model.rmsErrorRpm = found.cost;
    return model;
}

std::vector<SpeedSample> PredictResponse(const PlantModel& plant, const StepRecord& step, const Gains& gains,
                                         double seconds) {
    const std::vector<double> y = Replay(plant, step, gains, seconds);
    std::vector<SpeedSample> samples;
    samples.reserve(y.size());
    for (size_t k = 0; k < y.size(); ++k) samples.push_back({double(k) * kLoopPeriodSeconds, y[k]});
    return samples;
}

// A style not in the table gets the second entry, Standard, so the table's order matters.
const StyleRule& RuleOf(Style style) {
    for (const StyleRule& rule : kStyles)
        if (rule.style == style) return rule;
    return kStyles[1];
}

// With θ = 0.01 s, g = 100, a = 0 and Standard, the horizon is 0.02 s, Kp 0.5, the integral time
// 0.08 s and Ki 0.0625, before the bounds and rounding.
Gains SuggestGains(const PlantModel& plant, Style style, const Gains& current) {
    const double deadTime = std::max(plant.deadTime, kLeastDeadTimeSeconds);
    const double horizon = RuleOf(style).closedLoopFactor * deadTime + deadTime;
    const double kc = 1.0 / (std::max(plant.gain, 1e-12) * horizon);
    const double integralTime = plant.pole > 0 ? std::min(1.0 / plant.pole, 4.0 * horizon) : 4.0 * horizon;
    // A gain of zero has no range of multiples to stay in, so only the absolute limits apply.
    const auto bounded = [](double next, double now) {
        if (now <= 0.0) return std::clamp(next, 0.0, kLargestGain);
        return std::clamp(next, now / kLargestChangeFactor, std::min(now * kLargestChangeFactor, kLargestGain));
    };
    Gains next;
    next.kp = bounded(kc, current.kp);
    // Uses the bounded Kp, not kc, so the integral time holds when Kp was limited: from a current
    // Kp of 0.1 it becomes 0.4, and Ki 0.05 before its own bound.
    next.ki = bounded(next.kp * kIntegralTimeBaseSeconds / integralTime, current.ki);
    next.kd = current.kd;
    return AsWritten(next);
}

// An overshoot exactly at the limit passes, and its uncertainty is not considered; a step without
// a settling time fails.
bool MeetsStyle(const StepFigures& figures, const Oscillation& oscillation, Style style) {
    return figures.settlingTime && !oscillation.sustained &&
           figures.overshootPct.value <= RuleOf(style).acceptedOvershootPct;
}

}  // namespace veltro9::tuning
