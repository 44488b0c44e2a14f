#include "step_figures.h"

#include <algorithm>
#include <cmath>

namespace veltro9::tuning {

namespace {

constexpr double kRiseLow = 0.1, kRiseHigh = 0.9;
constexpr double kTailShare = 0.2;          // the final fifth of the capture gives the final speed
constexpr double kNoiseSigmas = 3.0;        // noise moves a crossing by up to this many deviations
constexpr size_t kSlopeReach = 5;           // samples either side for the local slope
// A crossing is placed by a straight line fitted through the samples this share of the rise time
// either side of it: the first noisy sample past a level comes early, the line through its
// neighbours does not, and over so short a stretch the response is straight.
constexpr double kFitShareOfRise = 0.025;
// Twice that stretch for the entry into the settling band: noise hides the last true exit among
// several, and on noisy ramps bending into the band the wider line stayed within a sample period.
constexpr double kSettlingFitShare = 2.0;
constexpr size_t kLeastFitSamples = 3;
constexpr double kSettledShare = 0.1;       // settled: in the band for the last tenth of the capture
constexpr double kLateGapFactor = 4.0;      // a gap this many usual periods long (a lost reply) may hide a swing
constexpr double kLeastHidingGap = 0.01;    // s; shorter pauses are the scheduler's, not lost replies
constexpr double kLeastGridStep = 0.001;    // s; finer than the driver's loop tells nothing more
constexpr double kRepeatCorrelation = 0.5;  // how alike a swing and the next must be
constexpr double kDecayRatio = 0.5;         // the later swings at least half the earlier ones

// Fraction of the step reached: 0 at the start, 1 at the target, whichever way the step goes.
double Progress(double rpm, double fromRpm, double toRpm) { return (rpm - fromRpm) / (toRpm - fromRpm); }

struct Crossing {
    Figure time;
    size_t index;
};

// The first time the progress reaches level, interpolated between the two samples around it.
std::optional<Crossing> FirstCrossing(const std::vector<SpeedSample>& s, double from, double to, double level) {
    for (size_t i = 1; i < s.size(); ++i) {
        const double a = Progress(s[i - 1].rpm, from, to), b = Progress(s[i].rpm, from, to);
        if (b < level) continue;
        const double gap = s[i].seconds - s[i - 1].seconds;
        if (a >= level) return Crossing{{s[i - 1].seconds, gap}, i};
        return Crossing{{s[i - 1].seconds + (level - a) / (b - a) * gap, gap}, i};
    }
    return std::nullopt;
}

struct Spread {
    double mean = 0.0;
    double deviation = 0.0;
};

Spread SpreadOf(const std::vector<SpeedSample>& s, size_t first) {
    Spread spread;
    if (first >= s.size()) return spread;
    const auto n = static_cast<double>(s.size() - first);
    for (size_t i = first; i < s.size(); ++i) spread.mean += s[i].rpm / n;
    double squares = 0.0;
    for (size_t i = first; i < s.size(); ++i) squares += (s[i].rpm - spread.mean) * (s[i].rpm - spread.mean);
    spread.deviation = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    return spread;
}

size_t TailStart(const std::vector<SpeedSample>& s) {
    return s.size() - std::max<size_t>(2, static_cast<size_t>(static_cast<double>(s.size()) * kTailShare));
}

double MedianGap(const std::vector<SpeedSample>& s) {
    std::vector<double> gaps;
    for (size_t i = 1; i < s.size(); ++i) gaps.push_back(s[i].seconds - s[i - 1].seconds);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// How far noise of the given deviation moves a level crossing: its spread over the local slope.
double NoiseShift(const std::vector<SpeedSample>& s, size_t at, double deviation) {
    if (deviation <= 0.0) return 0.0;
    const size_t a = at > kSlopeReach ? at - kSlopeReach : 0, b = std::min(s.size() - 1, at + kSlopeReach);
    const double slope = std::abs(s[b].rpm - s[a].rpm) / std::max(s[b].seconds - s[a].seconds, 1e-9);
    const double shift = kNoiseSigmas * deviation / std::max(slope, 1e-9);
    return std::min(shift, s.back().seconds - s.front().seconds);
}

// A crossing placed on the line fitted through the samples within `reach` seconds of the plain
// crossing (the first noisy sample past a level comes early, the last one out of a band late),
// with how far noise still moves it: the spread of a mean of the fitted samples over the fitted
// slope. The plain crossing is kept where too few samples lie so close or they do not pass the
// level the way the plain crossing does (upward in progress when `rising`).
struct FittedCrossing {
    double seconds;
    double noiseShift;
};
FittedCrossing FitCrossing(const std::vector<SpeedSample>& s, double from, double to, double level, bool rising,
                           const Crossing& plain, double reach, double deviation) {
    const FittedCrossing kept{plain.time.value, NoiseShift(s, plain.index, deviation)};
    double n = 0, meanT = 0, meanP = 0;
    for (const SpeedSample& x : s)
        if (std::abs(x.seconds - plain.time.value) <= reach) {
            n += 1;
            meanT += x.seconds;
            meanP += Progress(x.rpm, from, to);
        }
    if (n < double(kLeastFitSamples)) return kept;
    meanT /= n;
    meanP /= n;
    double stt = 0, stp = 0;
    for (const SpeedSample& x : s)
        if (std::abs(x.seconds - plain.time.value) <= reach) {
            stt += (x.seconds - meanT) * (x.seconds - meanT);
            stp += (x.seconds - meanT) * (Progress(x.rpm, from, to) - meanP);
        }
    if (stt <= 0 || (rising ? stp <= 0 : stp >= 0)) return kept;
    const double slope = stp / stt;  // progress a second
    const double at = meanT + (level - meanP) / slope;
    if (std::abs(at - plain.time.value) > reach) return kept;
    const double shift = kNoiseSigmas * deviation / std::abs(to - from) / std::abs(slope) / std::sqrt(n);
    return {at, shift};
}

// The time the speed entered the band for good, interpolated on the last step from outside to in
// and fitted as a rise's crossings are. Its uncertainty covers a later gap in the samples, within
// which the speed may have left the band unseen, and how far noise moves the crossing.
std::optional<Figure> Settling(const std::vector<SpeedSample>& s, double from, double to, double deviation,
                               double reach, double band) {
    const auto off = [&](const SpeedSample& x) { return std::abs(Progress(x.rpm, from, to) - 1.0); };
    size_t last = s.size();
    while (last > 0 && off(s[last - 1]) <= band) --last;
    const double span = s.back().seconds - s.front().seconds;
    if (last == s.size() || s.back().seconds - s[last].seconds < kSettledShare * span) return std::nullopt;
    if (last == 0) return Figure{s.front().seconds, 0.0};
    const double a = off(s[last - 1]), b = off(s[last]);
    const double gap = s[last].seconds - s[last - 1].seconds;
    const bool fromBelow = Progress(s[last - 1].rpm, from, to) < 1.0;
    const FittedCrossing entry =
        FitCrossing(s, from, to, fromBelow ? 1.0 - band : 1.0 + band, fromBelow,
                    Crossing{{s[last - 1].seconds + (a - band) / (a - b) * gap, gap}, last}, reach, deviation);
    const double value = entry.seconds;
    double uncertainty = gap;
    const double usual = MedianGap(s);
    for (size_t i = last + 1; i < s.size(); ++i)
        if (s[i].seconds - s[i - 1].seconds > std::max(kLateGapFactor * usual, kLeastHidingGap)) uncertainty = std::max(uncertainty, s[i].seconds - value);
    return Figure{value, uncertainty + entry.noiseShift};
}

}  // namespace

StepFigures MeasureStep(const std::vector<SpeedSample>& s, double fromRpm, double toRpm, double noiseRpm) {
    StepFigures figures;
    if (s.size() < 3 || toRpm == fromRpm) return figures;
    const double span = s.back().seconds - s.front().seconds;
    figures.sampleRateHz = span > 0 ? static_cast<double>(s.size() - 1) / span : 0.0;
    for (size_t i = 1; i < s.size(); ++i)
        figures.largestGapSeconds = std::max(figures.largestGapSeconds, s[i].seconds - s[i - 1].seconds);

    const Spread tail = SpreadOf(s, TailStart(s));
    const auto low = FirstCrossing(s, fromRpm, toRpm, kRiseLow);
    const auto high = FirstCrossing(s, fromRpm, toRpm, kRiseHigh);
    // Straight enough around each crossing: a small share of the plain rise time.
    const double reach = low && high ? kFitShareOfRise * (high->time.value - low->time.value) : 0.0;
    if (low && high) {
        const FittedCrossing lowFit = FitCrossing(s, fromRpm, toRpm, kRiseLow, true, *low, reach, tail.deviation);
        const FittedCrossing highFit = FitCrossing(s, fromRpm, toRpm, kRiseHigh, true, *high, reach, tail.deviation);
        // A difference of two crossings: each one's error adds to it.
        figures.riseTime = Figure{highFit.seconds - lowFit.seconds, low->time.uncertainty + high->time.uncertainty +
                                                                        lowFit.noiseShift + highFit.noiseShift};
    }
    const double step = std::abs(toRpm - fromRpm);
    double peak = 0.0;
    for (const auto& x : s) peak = std::max(peak, Progress(x.rpm, fromRpm, toRpm));
    figures.overshootPct = {std::max(0.0, peak - 1.0) * 100.0,
                            (kSpeedResolutionRpm + tail.deviation) / step * 100.0};
    figures.settlingBand = std::max(kSettlingBand, kNoiseSigmas * noiseRpm / step);
    figures.settlingTime = Settling(s, fromRpm, toRpm, tail.deviation, kSettlingFitShare * reach, figures.settlingBand);
    const auto n = static_cast<double>(s.size() - TailStart(s));
    figures.steadyStateErrorRpm = {toRpm - tail.mean, kSpeedResolutionRpm / 2.0 + tail.deviation / std::sqrt(n)};
    return figures;
}

namespace {

// The samples from `from` seconds on, on an even grid: a swing's period is then a fixed lag however
// unevenly the replies came.
std::vector<double> EvenlySpaced(const std::vector<SpeedSample>& s, double from, double& step) {
    std::vector<SpeedSample> late;
    for (const auto& x : s)
        if (x.seconds >= from) late.push_back(x);
    std::vector<double> grid;
    if (late.size() < 2) return grid;
    step = std::max(MedianGap(late), kLeastGridStep);
    size_t i = 1;
    for (double t = late.front().seconds; t <= late.back().seconds; t += step) {
        while (i + 1 < late.size() && late[i].seconds < t) ++i;
        const SpeedSample& a = late[i - 1];
        const SpeedSample& b = late[i];
        const double share = b.seconds > a.seconds ? std::clamp((t - a.seconds) / (b.seconds - a.seconds), 0.0, 1.0) : 0.0;
        grid.push_back(a.rpm + share * (b.rpm - a.rpm));
    }
    return grid;
}

}  // namespace

Oscillation DetectOscillation(const std::vector<SpeedSample>& s, double fromRpm, double toRpm, double fromSeconds) {
    Oscillation result;
    double step = 0.0;
    const std::vector<double> late = EvenlySpaced(s, fromSeconds, step);
    const size_t n = late.size();
    if (n < 16) return result;
    const auto [lo, hi] = std::minmax_element(late.begin(), late.end());
    result.peakToPeakRpm = *hi - *lo;
    double mean = 0.0;
    for (const double v : late) mean += v / static_cast<double>(n);
    const auto correlation = [&](size_t lag) {
        double sum = 0.0;
        for (size_t i = lag; i < n; ++i) sum += (late[i] - mean) * (late[i - lag] - mean);
        return sum;
    };
    const double energy = correlation(0);
    if (energy <= 0.0) return result;
    // A swing repeats: the speed correlates with itself one period later; noise does not.
    const auto likeness = [&](size_t lag) {
        return correlation(lag) / energy * static_cast<double>(n) / static_cast<double>(n - lag);
    };
    size_t lag = 1;
    while (lag < n / 3 && likeness(lag) > 0.0) ++lag;
    // The period is the first lag at which the swing looks like itself again.
    size_t best = 0;
    double bestValue = 0.0;
    for (double before = likeness(lag), now = likeness(lag + 1); lag + 2 < n / 3; ++lag) {
        const double after = likeness(lag + 2);
        if (now >= before && now >= after && now > kRepeatCorrelation) {
            best = lag + 1;
            bestValue = now;
            break;
        }
        before = now;
        now = after;
    }
    const double period = static_cast<double>(best) * step;
    result.frequencyHz = best ? 1.0 / period : 0.0;
    // Not dying away: the last quarter swings at least half as wide as the first.
    const auto swing = [&](size_t a, size_t b) {
        const auto [l, h] = std::minmax_element(late.begin() + static_cast<long>(a), late.begin() + static_cast<long>(b));
        return *h - *l;
    };
    const double minimum = std::max(std::abs(toRpm - fromRpm) * kSettlingBand, 2.0 * kSpeedResolutionRpm);
    result.sustained = best > 0 && bestValue > kRepeatCorrelation && result.peakToPeakRpm > minimum &&
                       swing(3 * n / 4, n) >= kDecayRatio * swing(0, n / 4);
    return result;
}

void WidenForTiming(StepFigures& figures) {
    if (figures.riseTime) figures.riseTime->uncertainty += 2 * kRoundTripSlackSeconds;
    if (figures.settlingTime) figures.settlingTime->uncertainty += 2 * kRoundTripSlackSeconds;
}

std::vector<NamedFigure> NamedFigures(const StepFigures& f) {
    const auto value = [](const std::optional<Figure>& figure) {
        return figure ? std::optional<double>(figure->value) : std::nullopt;
    };
    const auto uncertainty = [](const std::optional<Figure>& figure) {
        return figure ? std::optional<double>(figure->uncertainty) : std::nullopt;
    };
    return {{"rise_time_s", value(f.riseTime)},
            {"rise_time_uncertainty_s", uncertainty(f.riseTime)},
            {"overshoot_pct", f.overshootPct.value},
            {"overshoot_uncertainty_pct", f.overshootPct.uncertainty},
            {"settling_time_s", value(f.settlingTime)},
            {"settling_time_uncertainty_s", uncertainty(f.settlingTime)},
            {"steady_state_error_rpm", f.steadyStateErrorRpm.value},
            {"steady_state_error_uncertainty_rpm", f.steadyStateErrorRpm.uncertainty},
            {"sample_rate_hz", f.sampleRateHz}};
}

}  // namespace veltro9::tuning
