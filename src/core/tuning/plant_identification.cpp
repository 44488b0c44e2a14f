#include "plant_identification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace veltro9::tuning {

namespace {

constexpr double kLargestDeadTime = 0.1;  // s; a longer one is no speed loop
constexpr double kLargestPole = 50.0;     // 1/s
constexpr int kFitIterations = 400;
constexpr size_t kFitStarts = 6;
constexpr double kLeastLogLimit = -4.0;   // the limit's acceleration: from e^-4 of the step's scale
constexpr double kLargestLogLimit = 6.0;  // to e^6 of it, which never binds
// The accelerations the search works in are shares of the step's size over this time.
constexpr double kStepScaleSeconds = 0.05;

double Ramp(double from, double to, double rate, double t) {
    const double reach = rate * t;
    return to > from ? std::min(to, from + reach) : std::max(to, from - reach);
}

// The loop replayed around the model, one driver tick at a time; y every millisecond from t = 0.
// The dead time is taken between ticks too, so that the fit's cost changes smoothly with it.
std::vector<double> Replay(const PlantModel& plant, const StepRecord& step, const Gains& gains, double seconds) {
    const auto ticks = static_cast<size_t>(std::ceil(seconds / kLoopPeriodSeconds)) + 1;
    const double delayTicks = std::max(0.0, plant.deadTime / kLoopPeriodSeconds);
    const double rate = std::max(step.rampRpmPerSecond, 1.0);
    const bool fromRest = step.fromRpm == 0.0;
    const double direction = step.toRpm >= step.fromRpm ? 1.0 : -1.0;
    // Running at `from`, the integral already holds what keeps it there; from rest it starts empty.
    const double holding = plant.offset + plant.pole * step.fromRpm / std::max(plant.gain, 1e-12);
    const double before = fromRest ? 0.0 : holding;
    double integral = fromRest || gains.ki == 0.0 ? 0.0 : holding / gains.ki;
    std::vector<double> sent(ticks, before);  // the limited output of each tick
    const auto sentAt = [&](double tick) {
        if (tick <= 0.0) return before;
        const auto whole = static_cast<size_t>(tick);
        const double part = tick - double(whole);
        const double first = whole == 0 ? before : sent[whole];
        return part == 0.0 ? first : first + part * (sent[std::min(whole + 1, ticks - 1)] - first);
    };
    std::vector<double> y(ticks, step.fromRpm);
    double speed = step.fromRpm, previous = speed;
    double lastTarget = step.fromRpm;
    for (size_t k = 1; k < ticks; ++k) {
        const double target = Ramp(step.fromRpm, step.toRpm, rate, double(k) * kLoopPeriodSeconds);
        const double feedForward = kRampFeedForward * (target - lastTarget) / kLoopPeriodSeconds;
        lastTarget = target;
        const double error = target - speed;
        integral += error * kLoopPeriodSeconds / kIntegralTimeBaseSeconds;
        const double slope = (speed - previous) / kLoopPeriodSeconds;
        const double law = gains.kp * error + gains.ki * integral - gains.kd * kIntegralTimeBaseSeconds * slope;
        const double limited = std::clamp(law + feedForward, -plant.outputLimit, plant.outputLimit);
        // The driver stops integrating while its output is held at the limit.
        if (limited != law + feedForward && gains.ki != 0.0) integral -= error * kLoopPeriodSeconds / kIntegralTimeBaseSeconds;
        sent[k] = limited;
        const double output = sentAt(double(k) - delayTicks);
        previous = speed;
        speed += kLoopPeriodSeconds * (plant.gain * (output - plant.offset) - plant.pole * speed);
        // Started from rest, friction and load hold the shaft rather than turn it backwards.
        if (fromRest && speed * direction < 0.0) speed = 0.0;
        if (!std::isfinite(speed)) speed = 1e12;
        y[k] = speed;
    }
    return y;
}

double RmsError(const PlantModel& plant, const StepRecord& step) {
    const double seconds = step.samples.back().seconds;
    const std::vector<double> y = Replay(plant, step, step.gains, seconds);
    double sum = 0.0;
    size_t n = 0;
    for (const SpeedSample& s : step.samples) {
        if (s.seconds < 0) continue;
        const auto k = std::min(y.size() - 1, static_cast<size_t>(std::lround(s.seconds / kLoopPeriodSeconds)));
        const double d = std::min(std::abs(y[k] - s.rpm), 1e6);
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 1e12;
}

// Parameters as the search sees them: log g, a, θ, and the offset and (unless known) the output's
// limit as the accelerations they stand for, in shares of the step's scale.
constexpr size_t kMostParameters = 5;
using Vector = std::array<double, kMostParameters>;
struct Point {
    Vector x;
    double cost;
};

PlantModel ModelAt(const Vector& x, double scale, std::optional<double> knownLimit) {
    PlantModel m;
    m.gain = std::exp(x[0]);
    m.pole = std::clamp(x[1], 0.0, kLargestPole);
    m.deadTime = std::clamp(x[2], 0.0, kLargestDeadTime);
    m.offset = x[3] * scale / m.gain;
    m.outputLimit = knownLimit ? *knownLimit : std::exp(x[4]) * scale / m.gain;
    return m;
}

// Nelder-Mead over the first `n` parameters: the cost is smooth enough and they are few.
Point Minimise(const std::function<double(const Vector&)>& cost, size_t n, const Vector& start, const Vector& steps) {
    std::array<Point, kMostParameters + 1> simplex;
    simplex[0] = {start, cost(start)};
    for (size_t i = 0; i < n; ++i) {
        auto x = start;
        x[i] += steps[i];
        simplex[i + 1] = {x, cost(x)};
    }
    const auto byCost = [](const Point& a, const Point& b) { return a.cost < b.cost; };
    const auto first = simplex.begin(), end = simplex.begin() + std::ptrdiff_t(n + 1);
    for (int iteration = 0; iteration < kFitIterations; ++iteration) {
        std::sort(first, end, byCost);
        const size_t worst = n;
        Vector centre = simplex[0].x;
        for (size_t j = 0; j < n; ++j) {
            centre[j] = 0.0;
            for (size_t i = 0; i < worst; ++i) centre[j] += simplex[i].x[j] / double(worst);
        }
        const auto along = [&](double t) {
            Vector x = centre;
            for (size_t j = 0; j < n; ++j) x[j] = centre[j] + t * (simplex[worst].x[j] - centre[j]);
            return Point{x, cost(x)};
        };
        const Point reflected = along(-1.0);
        if (reflected.cost < simplex[0].cost) {
            const Point expanded = along(-2.0);
            simplex[worst] = expanded.cost < reflected.cost ? expanded : reflected;
        } else if (reflected.cost < simplex[worst - 1].cost) {
            simplex[worst] = reflected;
        } else {
            const Point contracted = along(0.5);
            if (contracted.cost < simplex[worst].cost) {
                simplex[worst] = contracted;
            } else {
                for (size_t i = 1; i <= worst; ++i) {
                    for (size_t j = 0; j < n; ++j) simplex[i].x[j] = (simplex[i].x[j] + simplex[0].x[j]) / 2.0;
                    simplex[i].cost = cost(simplex[i].x);
                }
            }
        }
    }
    std::sort(first, end, byCost);
    return simplex[0];
}

}  // namespace

std::optional<double> LawLimit(double ratedAmps, double maxAmps) {
    double amps = 0.0;
    if (ratedAmps > 0.0) amps = kCurrentLimitOfRated * ratedAmps;
    if (maxAmps > 0.0) amps = amps > 0.0 ? std::min(amps, maxAmps) : maxAmps;
    if (amps <= 0.0) return std::nullopt;
    return amps / kAmpsPerLawUnit;
}

std::optional<PlantModel> FitPlant(const StepRecord& step, std::optional<double> outputLimit) {
    if (step.samples.size() < 10 || step.toRpm == step.fromRpm || step.gains.kp <= 0.0) return std::nullopt;
    if (outputLimit && !(*outputLimit > 0.0)) outputLimit.reset();
    const double scale = std::abs(step.toRpm - step.fromRpm) / kStepScaleSeconds;
    const size_t n = outputLimit ? kMostParameters - 1 : kMostParameters;
    const auto cost = [&](const Vector& x) {
        if (x[1] < 0 || x[1] > kLargestPole || x[2] < 0 || x[2] > kLargestDeadTime ||
            (!outputLimit && (x[4] < kLeastLogLimit || x[4] > kLargestLogLimit)))
            return 1e12;
        return RmsError(ModelAt(x, scale, outputLimit), step);
    };
    // A coarse look over g, θ (and the limit) first; the search then starts from the best few,
    // since a limit that binds for part of the step leaves more than one valley.
    std::vector<Point> grid;
    const std::vector<double> limits = outputLimit ? std::vector<double>{0.0} : std::vector<double>{-1.0, 0.5, 3.0};
    for (double logGain = std::log(0.01); logGain < std::log(1e5); logGain += 0.35)
        for (const double deadTime : {0.003, 0.01, 0.03})
            for (const double logLimit : limits) {
                const Vector x{logGain, 0.3, deadTime, 0.0, logLimit};
                grid.push_back({x, cost(x)});
            }
    std::partial_sort(grid.begin(), grid.begin() + kFitStarts, grid.end(),
                      [](const Point& a, const Point& b) { return a.cost < b.cost; });
    Point found{{}, 1e300};
    for (size_t start = 0; start < kFitStarts; ++start) {
        Point local = Minimise(cost, n, grid[start].x, {0.3, 0.5, 0.004, 0.2, 0.5});
        local = Minimise(cost, n, local.x, {0.1, 0.2, 0.002, 0.1, 0.2});  // restarted: a simplex may have collapsed
        if (local.cost < found.cost) found = local;
    }
    PlantModel model = ModelAt(found.x, scale, outputLimit);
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

}  // namespace veltro9::tuning
