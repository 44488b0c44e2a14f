#include "step_figures.h"

#include <algorithm>
#include <cmath>

namespace veltro9::tuning {

namespace {

constexpr double kRiseLow = 0.1, kRiseHigh = 0.9;
constexpr double kTailShare = 0.2;          // the final fifth of the capture gives the final speed
constexpr double kNoiseSigmas = 3.0;        // noise moves a crossing by up to this many deviations
// The filtered response's band: its samples are alike over the filter's span, so one in a few
// hundred stretches (not samples) passes three deviations, and a long capture holds that many.
constexpr double kFilteredNoiseSigmas = 4.0;
constexpr size_t kSlopeReach = 5;           // samples either side for the local slope
// A crossing is placed by a straight line fitted through the samples this share of the rise time
// either side of it: the first noisy sample past a level comes early, the line through its
// neighbours does not, and over so short a stretch the response is straight.
constexpr double kFitShareOfRise = 0.025;
// One and a half times that stretch for the entry into the settling band, where a parabola takes
// the line's place: the response bends into the band there, and a line through it came late.
constexpr double kSettlingFitShare = 1.5;
constexpr size_t kLeastFitSamples = 3;
constexpr double kSettledShare = 0.1;       // settled: in the band for the last tenth of the capture
constexpr double kLateGapFactor = 4.0;      // a gap this many usual periods long (a lost reply) may hide a swing
constexpr double kLeastHidingGap = 0.01;    // s; shorter pauses are the scheduler's, not lost replies
constexpr double kLeastGridStep = 0.001;    // s; finer than the driver's loop tells nothing more
constexpr double kRepeatCorrelation = 0.5;  // how alike a swing and the next must be
// The overshoot's filter: a parabola through as many samples around each as bring the noise down to
// kPeakNoiseAim of the step (or half a whole RPM), within this share of the rise time (short enough
// that a real peak is a parabola there), and never fewer than kLeastPeakSamples.
constexpr double kPeakSpanShareOfRise = 0.3;
constexpr size_t kLeastPeakSamples = 7;
constexpr double kPeakNoiseAim = 0.0025;
constexpr double kQuadraticNoiseFactor = 1.5;  // the fit's value at its centre: 1.5/√n of the deviation
constexpr double kPeakSearchRises = 10.0;   // the peak is looked for this many rise times past 90 %
constexpr double kPeakSpread = 2.5;         // deviations of the filtered noise the overshoot's bound allows
// Whole-RPM readings: their rounding alone spreads them by one over the square root of 12.
const double kRoundingDeviation = kSpeedResolutionRpm / std::sqrt(12.0);
constexpr double kDecayRatio = 0.5;         // the later swings at least half the earlier ones

// The readings' own deviation from sample to sample, which a slow swing hardly moves: white noise
// of deviation σ gives second differences of deviation √6·σ.
double ShortTermDeviation(const std::vector<SpeedSample>& s, size_t first) {
    double squares = 0.0;
    size_t n = 0;
    for (size_t i = first + 1; i + 1 < s.size(); ++i, ++n) {
        const double d = s[i + 1].rpm - 2.0 * s[i].rpm + s[i - 1].rpm;
        squares += d * d;
    }
    return n ? std::sqrt(squares / double(n) / 6.0) : 0.0;
}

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
// slope. The plain crossing is kept where noise hardly moves it, where too few samples lie so close
// or where they do not pass the level the way the plain crossing does (upward in progress when
// `rising`).
struct FittedCrossing {
    double seconds;
    double noiseShift;
};
FittedCrossing FitCrossing(const std::vector<SpeedSample>& s, double from, double to, double level, bool rising,
                           const Crossing& plain, double reach, double deviation) {
    const FittedCrossing kept{plain.time.value, NoiseShift(s, plain.index, deviation)};
    // Where noise moves the plain crossing by less than the samples' own gap, the plain one is
    // right to that gap, and a line through a bending curve would only be late.
    if (kept.noiseShift <= plain.time.uncertainty) return kept;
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

// The band's entry where the response bends into its final value: a parabola through the samples
// within `reach` seconds of the plain crossing (a line there comes late), its crossing of the level
// nearest the plain one, and how far noise moves it (the fit's value spread, about 1.5/√n of the
// deviation, over the slope there). The plain crossing is kept as FitCrossing keeps it.
FittedCrossing FitBendingCrossing(const std::vector<SpeedSample>& s, double from, double to, double level,
                                  bool rising, const Crossing& plain, double reach, double deviation) {
    const FittedCrossing kept{plain.time.value, NoiseShift(s, plain.index, deviation)};
    if (kept.noiseShift <= plain.time.uncertainty) return kept;
    double m[5] = {0, 0, 0, 0, 0}, y[3] = {0, 0, 0};
    size_t n = 0;
    for (const SpeedSample& x : s) {
        const double d = x.seconds - plain.time.value;
        if (std::abs(d) > reach) continue;
        ++n;
        double power = 1.0;
        for (int k = 0; k < 5; ++k, power *= d) {
            m[k] += power;
            if (k < 3) y[k] += power * (Progress(x.rpm, from, to) - level);
        }
    }
    if (n < 2 * kLeastFitSamples) return kept;
    // The normal equations by Cramer's rule: y = a + b·d + c·d².
    const auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double det = det3(m[0], m[1], m[2], m[1], m[2], m[3], m[2], m[3], m[4]);
    if (!(std::abs(det) > 0)) return kept;
    const double a = det3(y[0], m[1], m[2], y[1], m[2], m[3], y[2], m[3], m[4]) / det;
    const double b = det3(m[0], y[0], m[2], m[1], y[1], m[3], m[2], y[2], m[4]) / det;
    const double c = det3(m[0], m[1], y[0], m[1], m[2], y[1], m[2], m[3], y[2]) / det;
    // The root of a + b·d + c·d² nearest the plain crossing, where the parabola passes the level the
    // plain crossing's way.
    std::optional<double> root;
    const auto consider = [&](double d) {
        const double slope = b + 2.0 * c * d;
        if (std::abs(d) <= reach && (rising ? slope > 0 : slope < 0) && (!root || std::abs(d) < std::abs(*root))) root = d;
    };
    if (std::abs(c) < 1e-12 * std::max(1.0, std::abs(b))) {
        if (b != 0) consider(-a / b);
    } else if (const double disc = b * b - 4.0 * a * c; disc >= 0) {
        consider((-b + std::sqrt(disc)) / (2.0 * c));
        consider((-b - std::sqrt(disc)) / (2.0 * c));
    }
    if (!root) return kept;
    const double slope = std::abs(b + 2.0 * c * *root);
    const double shift = kNoiseSigmas * 1.5 * deviation / std::abs(to - from) / slope / std::sqrt(double(n));
    return {plain.time.value + *root, shift};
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
        FitBendingCrossing(s, from, to, fromBelow ? 1.0 - band : 1.0 + band, fromBelow,
                    Crossing{{s[last - 1].seconds + (a - band) / (a - b) * gap, gap}, last}, reach, deviation);
    const double value = entry.seconds;
    double uncertainty = gap;
    const double usual = MedianGap(s);
    for (size_t i = last + 1; i < s.size(); ++i)
        if (s[i].seconds - s[i - 1].seconds > std::max(kLateGapFactor * usual, kLeastHidingGap)) uncertainty = std::max(uncertainty, s[i].seconds - value);
    return Figure{value, uncertainty + entry.noiseShift};
}

// The response filtered by a local quadratic at sample i: the value there of the parabola fitted
// through the samples within `half` seconds either side, with how much of the readings' deviation
// is left in it (the fit's own factor: about 1.5 over the square root of the samples used).
struct Filtered {
    double rpm;
    double noiseFactor;
};
std::optional<Filtered> QuadraticAt(const std::vector<SpeedSample>& s, size_t i, double half) {
    double m[5] = {0, 0, 0, 0, 0}, y[3] = {0, 0, 0};  // sums of x^k, and of y·x^k
    const auto add = [&](const SpeedSample& x) {
        const double d = x.seconds - s[i].seconds;
        double power = 1.0;
        for (int k = 0; k < 5; ++k, power *= d) {
            m[k] += power;
            if (k < 3) y[k] += power * x.rpm;
        }
    };
    size_t a = i, b = i;
    while (a > 0 && s[i].seconds - s[a - 1].seconds <= half) --a;
    while (b + 1 < s.size() && s[b + 1].seconds - s[i].seconds <= half) ++b;
    if (b - a + 1 < kLeastPeakSamples) return std::nullopt;
    for (size_t j = a; j <= b; ++j) add(s[j]);
    // The normal equations' matrix [[m0 m1 m2] [m1 m2 m3] [m2 m3 m4]] by its cofactors.
    const double c00 = m[2] * m[4] - m[3] * m[3], c01 = m[2] * m[3] - m[1] * m[4], c02 = m[1] * m[3] - m[2] * m[2];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(std::abs(det) > 0)) return std::nullopt;
    return Filtered{(c00 * y[0] + c01 * y[1] + c02 * y[2]) / det, std::sqrt(std::max(0.0, c00 / det))};
}

// The overshoot: the filtered response's highest point past the 90 % crossing, less the height the
// filtered noise alone reaches over as many independent stretches as the search holds (the mean of
// the largest of n normal deviations is about √(2 ln n)). That bias is taken off only for noise
// measured before the step: a deviation taken from the response itself may be a fast swing of it.
struct Peak {
    Figure overshootPct;
    double noiseBiasPct = 0.0;
};
// Half the filter's span for a rise of `rise` seconds read with the given deviation.
double FilterHalfSpan(const std::vector<SpeedSample>& s, double step, double rise, double deviation) {
    const double gap = MedianGap(s);
    const double aim = std::max(kSpeedResolutionRpm / 2.0, kPeakNoiseAim * step);
    const double wanted = std::max(double(kLeastPeakSamples), std::pow(kQuadraticNoiseFactor * deviation / aim, 2.0));
    return std::max(std::min(wanted * gap, kPeakSpanShareOfRise * rise) / 2.0, double(kLeastPeakSamples) * gap / 2.0);
}

// The samples filtered as the overshoot's are (each where too few lie around it kept as read),
// with the largest share of the deviation left in them.
std::vector<SpeedSample> FilteredSamples(const std::vector<SpeedSample>& s, double half, double& noiseFactor) {
    std::vector<SpeedSample> filtered(s);
    noiseFactor = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
        if (const auto f = QuadraticAt(s, i, half)) {
            filtered[i].rpm = f->rpm;
            noiseFactor = std::max(noiseFactor, f->noiseFactor);
        } else {
            noiseFactor = 1.0;
        }
    return filtered;
}

Peak FilteredPeak(const std::vector<SpeedSample>& s, double from, double to, const Crossing& high, double rise,
                  double deviation, bool biasTakenOff) {
    const double step = std::abs(to - from);
    const double half = FilterHalfSpan(s, step, rise, deviation);
    const double until = high.time.value + kPeakSearchRises * std::max(rise, 2.0 * half);
    double best = -1e300, factor = 1.0;
    for (size_t i = high.index; i < s.size() && s[i].seconds <= until; ++i) {
        const auto filtered = QuadraticAt(s, i, half);
        const double progress = filtered ? Progress(filtered->rpm, from, to) : Progress(s[i].rpm, from, to);
        if (progress > best) {
            best = progress;
            factor = filtered ? filtered->noiseFactor : 1.0;
        }
    }
    const double searched = std::min(until, s.back().seconds) - s[high.index].seconds;
    const double stretches = std::max(1.0, searched / (2.0 * half));
    const double filteredNoise = factor * deviation / step;
    const double bias = filteredNoise * std::sqrt(2.0 * std::log(stretches));
    Peak peak;
    peak.noiseBiasPct = bias * 100.0;
    peak.overshootPct = {std::max(0.0, best - 1.0 - (biasTakenOff ? bias : 0.0)) * 100.0,
                         (bias + kPeakSpread * filteredNoise + kSpeedResolutionRpm / step) * 100.0};
    return peak;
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
    // The noise measured before the step where there was one, else the readings' own from one to
    // the next after 90 %.
    figures.noiseRpm = std::max(noiseRpm > 0 ? noiseRpm : high ? ShortTermDeviation(s, high->index) : tail.deviation,
                                kRoundingDeviation);
    if (low && high) {
        const Peak peak = FilteredPeak(s, fromRpm, toRpm, *high, high->time.value - low->time.value, figures.noiseRpm,
                                       noiseRpm > 0);
        figures.overshootPct = peak.overshootPct;
        figures.overshootNoiseBiasPct = peak.noiseBiasPct;
        figures.overshootBiasTakenOff = noiseRpm > 0;
    } else {
        figures.overshootPct = {0.0, (kSpeedResolutionRpm + tail.deviation) / step * 100.0};
    }
    // A noise measured before the step that would widen the band: the entry is looked for in the
    // filtered response instead, whose band needs to allow only for the noise the filter leaves (a
    // raw noisy speed steps out of three deviations now and then, and its last step out came late).
    // A step from rest has no noise before it: the readings' own from one to the next stand in.
    const double noise = noiseRpm > 0 ? noiseRpm : figures.noiseRpm;
    if (low && high && kNoiseSigmas * noise > kSettlingBand * step) {
        double factor = 1.0;
        const auto filtered =
            FilteredSamples(s, FilterHalfSpan(s, step, high->time.value - low->time.value, noise), factor);
        const double left = factor * noise;
        figures.settlingBand = std::max(kSettlingBand, kFilteredNoiseSigmas * left / step);
        figures.settlingTime = Settling(filtered, fromRpm, toRpm, left, kSettlingFitShare * reach, figures.settlingBand);
    } else {
        figures.settlingBand = std::max(kSettlingBand, kNoiseSigmas * noiseRpm / step);
        figures.settlingTime = Settling(s, fromRpm, toRpm, tail.deviation, kSettlingFitShare * reach, figures.settlingBand);
    }
    const auto n = static_cast<double>(s.size() - TailStart(s));
    // The mean's spread at 2.5 deviations, as the overshoot's bound.
    figures.steadyStateErrorRpm = {toRpm - tail.mean,
                                   kSpeedResolutionRpm / 2.0 + kPeakSpread * tail.deviation / std::sqrt(n)};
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

std::optional<double> SettlingTimeWithin(const std::vector<SpeedSample>& s, double fromRpm, double toRpm, double band) {
    if (s.size() < 3 || toRpm == fromRpm) return std::nullopt;
    const auto figure = Settling(s, fromRpm, toRpm, 0.0, 0.0, band);
    return figure ? std::optional<double>(figure->value) : std::nullopt;
}

CurrentLimitFigure JudgeCurrentLimit(const std::vector<CurrentSample>& currents, double limitAmps,
                                     const std::vector<SpeedSample>& s, double fromRpm, double toRpm) {
    CurrentLimitFigure judged;
    judged.limitAmps = limitAmps;
    const auto high = toRpm != fromRpm ? FirstCrossing(s, fromRpm, toRpm, kRiseHigh) : std::nullopt;
    const double riseEnd = high ? high->time.value : s.empty() ? 1e300 : s.back().seconds;
    size_t readings = 0, atLimit = 0;
    bool past = false;
    for (const CurrentSample& c : currents) {
        judged.peakAmps = std::max(judged.peakAmps, std::abs(c.amps));
        if (past) continue;
        ++readings;
        atLimit += limitAmps > 0 && std::abs(c.amps) >= kAtLimitShare * limitAmps;
        past = c.seconds > riseEnd;
    }
    judged.shareAtLimit = readings ? double(atLimit) / double(readings) : 0.0;
    judged.setsResponse = judged.shareAtLimit >= kLimitSetsShare;
    return judged;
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
            {"overshoot_noise_bias_pct", f.overshootNoiseBiasPct},
            {"settling_time_s", value(f.settlingTime)},
            {"settling_time_uncertainty_s", uncertainty(f.settlingTime)},
            {"steady_state_error_rpm", f.steadyStateErrorRpm.value},
            {"steady_state_error_uncertainty_rpm", f.steadyStateErrorRpm.uncertainty},
            {"settling_band_pct", f.settlingBand * 100.0},
            {"noise_rpm", f.noiseRpm},
            {"sample_rate_hz", f.sampleRateHz}};
}

}  // namespace veltro9::tuning
