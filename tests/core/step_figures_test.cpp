#include "tuning/step_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace veltro9::tuning {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A response as a function of time, sampled the way the tool samples the driver.
using Response = std::function<double(double)>;

std::vector<SpeedSample> Sample(const Response& response, double period, double seconds, double noiseRpm = 0,
                                bool whole = true, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseRpm > 0 ? noiseRpm : 1.0);
    std::vector<SpeedSample> samples;
    for (double t = 0; t <= seconds; t += period) {
        double rpm = response(t) + (noiseRpm > 0 ? noise(random) : 0.0);
        samples.push_back({t, whole ? std::round(rpm) : rpm});
    }
    return samples;
}

// Samples of a recording: time_s,speed_rpm lines after a header.
std::vector<SpeedSample> Recording(const std::string& name) {
    std::ifstream file(std::string(VELTRO9_FIXTURES_DIR "/steps/") + name);
    std::vector<SpeedSample> samples;
    std::string line;
    while (std::getline(file, line)) {
        SpeedSample s{};
        char comma = 0;
        std::istringstream fields(line);
        // The header does not begin with a number, so extraction fails and the line is dropped, as
        // would be any other line that does not parse.
        if (fields >> s.seconds >> comma >> s.rpm) samples.push_back(s);
    }
    return samples;
}

// Thins a recording to a coarser sample period and rounds the speed to whole rpm, as Sample does.
// n must be at least 1, or the loop would not advance.
std::vector<SpeedSample> EveryNth(const std::vector<SpeedSample>& all, size_t n) {
    std::vector<SpeedSample> some;
    for (size_t i = 0; i < all.size(); i += n) some.push_back({all[i].seconds, std::round(all[i].rpm)});
    return some;
}

// Leaves out the samples between from and to seconds, as a late reply does.
std::vector<SpeedSample> WithGap(std::vector<SpeedSample> samples, double from, double to) {
    samples.erase(std::remove_if(samples.begin(), samples.end(),
                                 [&](const SpeedSample& s) { return s.seconds > from && s.seconds < to; }),
                  samples.end());
    return samples;
}

// Time constant 0.1 s: the curve passes 10 % at about 0.011 s and 90 % at about 0.230 s. The
// latter is why the gap cases cut out 0.2 to 0.26 s.
double FirstOrder(double t) { return 1000.0 * (1.0 - std::exp(-t / 0.1)); }
double Ringing(double t) {  // damping 0.5 at 20 rad/s: 16.3 % overshoot
    // The damped frequency wd is about 17.3 rad/s, so the peak comes at pi / wd, about 0.18 s,
    // before the gap of 0.3 to 0.45 s that disturbs the settling only.
    const double z = 0.5, w = 20.0, wd = w * std::sqrt(1 - z * z);
    return 1000.0 * (1.0 - std::exp(-z * w * t) * (std::cos(wd * t) + z / std::sqrt(1 - z * z) * std::sin(wd * t)));
}
// The swing of 60 rpm is 6 % of a 1000 rpm step, so it keeps leaving the 2 % band and the response
// never settles.
double Swinging(double t) { return FirstOrder(t) + 60.0 * std::sin(2 * kPi * 8 * t); }
// Levels off at 800 rpm, 80 % of the step asked for, so there is no 90 % crossing and no rise
// time.
double Creeping(double t) { return 800.0 * (1.0 - std::exp(-t / 0.3)); }
double Braking(double t) { return 1000.0 - 500.0 * (1.0 - std::exp(-t / 0.05)); }

struct Case {
    const char* name;
    std::vector<SpeedSample> measured;
    std::vector<SpeedSample> truth;  // the same response at 1 ms or finer, without noise
    double from, to;
    bool rises, settles;
    double overshootPct;  // expected, within the figure's uncertainty
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
    // The reference is sampled every 0.1 ms and left unrounded, so its own error is small beside
    // that of the 5 ms samples.
    const auto fine = [](const Response& r) { return Sample(r, 0.0001, 2.0, 0, false); };
    const auto factory = Recording("factory_gains.csv");
    const auto high = Recording("gains_ten_times_high.csv");
    const auto low = Recording("gains_ten_times_low.csv");
    return {
        {"CleanFirstOrder", Sample(FirstOrder, 0.005, 2.0), fine(FirstOrder), 0, 1000, true, true, 0.0},
        {"NoisyFirstOrder", Sample(FirstOrder, 0.005, 2.0, 3.0), fine(FirstOrder), 0, 1000, true, true, 0.6},
        {"Overshooting", Sample(Ringing, 0.005, 2.0), fine(Ringing), 0, 1000, true, true, 16.3},
        {"NeverSettling", Sample(Swinging, 0.005, 2.0), fine(Swinging), 0, 1000, true, false, 6.0},
        {"NeverReachingNinetyPercent", Sample(Creeping, 0.005, 2.0), fine(Creeping), 0, 1000, false, false, 0.0},
        {"DownwardFromSpeed", Sample(Braking, 0.005, 2.0), fine(Braking), 1000, 500, true, true, 0.0},
        {"GapAtNinetyPercent", WithGap(Sample(FirstOrder, 0.005, 2.0), 0.2, 0.26), fine(FirstOrder), 0, 1000, true,
         true, 0.0},
        {"GapWhileSettling", WithGap(Sample(Ringing, 0.005, 2.0), 0.3, 0.45), fine(Ringing), 0, 1000, true, true, 16.3},
        {"RecordedFactoryGains", EveryNth(factory, 5), factory, 0, 1000, true, true, 0.0},
        // Its swings stay within the 2 % band: settled by the figures, caught by the oscillation check.
        {"RecordedTenTimesTooHigh", EveryNth(high, 5), high, 0, 1000, true, true, 1.4},
        {"RecordedTenTimesTooLow", EveryNth(low, 5), low, 0, 1000, true, true, 0.2},
    };
}

class StepFiguresTable : public testing::TestWithParam<Case> {};

// Each figure from the coarse samples lies within its uncertainty of the same figure from the truth.
TEST_P(StepFiguresTable, AgreeWithTheTruthWithinTheirUncertainty) {
    const Case& c = GetParam();
    const StepFigures measured = MeasureStep(c.measured, c.from, c.to);
    const StepFigures truth = MeasureStep(c.truth, c.from, c.to);
    // Asserted for both results, because the optionals are dereferenced below.
    ASSERT_EQ(measured.riseTime.has_value(), c.rises);
    ASSERT_EQ(truth.riseTime.has_value(), c.rises);
    if (c.rises) {
        EXPECT_NEAR(measured.riseTime->value, truth.riseTime->value, measured.riseTime->uncertainty);
        EXPECT_GE(measured.riseTime->uncertainty, 0.005 - 1e-9) << "at least one sample period";
    }
    // The margin is at least one percentage point, even where the reported uncertainty is smaller.
    EXPECT_NEAR(measured.overshootPct.value, truth.overshootPct.value, std::max(measured.overshootPct.uncertainty, 1.0));
    EXPECT_NEAR(measured.overshootPct.value, c.overshootPct, 1.0);
    EXPECT_EQ(measured.settlingTime.has_value(), c.settles);
    if (c.settles && truth.settlingTime) {
        EXPECT_NEAR(measured.settlingTime->value, truth.settlingTime->value, measured.settlingTime->uncertainty);
    }
    // Responses that do not settle get 60 rpm more room, which matches the amplitude of Swinging:
    // its final speed depends on which part of the swing is looked at.
    EXPECT_NEAR(measured.steadyStateErrorRpm.value, truth.steadyStateErrorRpm.value,
                std::max(measured.steadyStateErrorRpm.uncertainty, 1.0) + (c.settles ? 0 : 60));
}

INSTANTIATE_TEST_SUITE_P(Table, StepFiguresTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(StepFigures, GapShowsInTheUncertaintyAndTheRate) {
    const StepFigures figures = MeasureStep(WithGap(Sample(FirstOrder, 0.005, 2.0), 0.2, 0.26), 0, 1000);
    ASSERT_TRUE(figures.riseTime);
    // A difference of two crossings: the 90 % one lies in the 65 ms gap, the 10 % one between
    // samples 5 ms apart.
    EXPECT_NEAR(figures.riseTime->uncertainty, 0.065 + 0.005, 1e-6);
    // The bounds are only 60 ms apart, but they are exclusive and sample times are accumulated, so
    // rounding can drop a sample that nominally lies on a bound. The gap then spans 13 periods of
    // 5 ms.
    EXPECT_NEAR(figures.largestGapSeconds, 0.065, 1e-6);
    // About 400 intervals in 2 s lose twelve to the gap, which leaves 388, or 194 per second
    // instead of 200.
    EXPECT_NEAR(figures.sampleRateHz, 194.0, 1.0);
}

// The driver's own ramp (1000 RPM in 0.8 s), then a first-order approach, read at the pace of a
// 115200 baud line with 3 RPM of noise: the first noisy sample past 10 % or 90 % comes early by
// the noise and the last one out of the 2 % band late, and times taken from those samples were off
// by up to four sample periods. The band is entered just past the ramp's corner, where a line
// through the samples came 5 ms late (and so did the truth's own, which hid it); the entry is
// placed within a sample period and a half of the truth's plain crossing.
double RampThenApproach(double t) {
    constexpr double kRamp = 0.8, kLag = 0.02;
    if (t < kRamp) return 1000.0 * std::max(0.0, t - kLag) / kRamp;
    return 1000.0 - 1000.0 * kLag / kRamp * std::exp(-(t - kRamp) / kLag);
}

TEST(StepFigures, NoiseMovesNeitherTheRiseNorTheSettlingTimeByASamplePeriod) {
    constexpr double kPeriod = 0.0022;
    const StepFigures truth = MeasureStep(Sample(RampThenApproach, 0.0001, 2.0, 0, false), 0, 1000);
    ASSERT_TRUE(truth.riseTime && truth.settlingTime);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const StepFigures measured = MeasureStep(Sample(RampThenApproach, kPeriod, 2.0, 3.0, true, seed), 0, 1000);
        ASSERT_TRUE(measured.riseTime && measured.settlingTime) << "seed " << seed;
        EXPECT_NEAR(measured.riseTime->value, truth.riseTime->value, kPeriod) << "seed " << seed;
        EXPECT_NEAR(measured.riseTime->value, truth.riseTime->value, measured.riseTime->uncertainty) << "seed " << seed;
        EXPECT_NEAR(measured.settlingTime->value, truth.settlingTime->value, 1.5 * kPeriod) << "seed " << seed;
        EXPECT_NEAR(measured.settlingTime->value, truth.settlingTime->value, measured.settlingTime->uncertainty)
            << "seed " << seed;
    }
}

TEST(StepFigures, TheBandsEntryOnASmoothCurveIsWhereTheCurveEntersIt) {
    // Past the corner at 0.8 s the approach is 25 RPM short and closes with a 20 ms lag: 20 RPM short
    // (the 2 % band) 20 ms × ln(25/20) later.
    const StepFigures truth = MeasureStep(Sample(RampThenApproach, 0.0001, 2.0, 0, false), 0, 1000);
    ASSERT_TRUE(truth.settlingTime);
    EXPECT_NEAR(truth.settlingTime->value, 0.8 + 0.02 * std::log(1.25), 0.0002);
    const StepFigures read = MeasureStep(Sample(RampThenApproach, 0.0022, 2.0), 0, 1000);
    ASSERT_TRUE(read.settlingTime);
    EXPECT_NEAR(read.settlingTime->value, truth.settlingTime->value, read.settlingTime->uncertainty);
}

// Noise lifts the highest reading: the overshoot comes from the filtered response, less the height
// its noise alone reaches when that noise was measured before the step, and its bound holds the
// truth in nearly every run.
TEST(StepFigures, OvershootOfANoisyResponseHoldsTheTruth) {
    const Response smallStep = [](double t) { return 850.0 + 150.0 * (1.0 - std::exp(-t / 0.01)); };
    const Response smallRinging = [](double t) { return 850.0 + 0.15 * Ringing(t * 8.0); };
    const struct {
        const char* name;
        Response response;
        double from, noiseRpm;
    } cases[] = {
        {"first order, 10 RPM of noise", FirstOrder, 0, 10},
        {"ringing, 10 RPM of noise", Ringing, 0, 10},
        {"small fast step, 5 RPM of noise", smallStep, 850, 5},
        {"small ringing step, 10 RPM of noise", smallRinging, 850, 10},
    };
    constexpr int kRuns = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double to = 1000;
        const StepFigures truth = MeasureStep(Sample(c.response, 0.0001, 1.0, 0, false), c.from, to);
        int held = 0;
        double bias = 0;
        for (unsigned seed = 1; seed <= kRuns; ++seed) {
            const StepFigures read = MeasureStep(Sample(c.response, 0.0022, 1.0, c.noiseRpm, true, seed), c.from, to, c.noiseRpm);
            held += std::abs(read.overshootPct.value - truth.overshootPct.value) <= read.overshootPct.uncertainty;
            bias = read.overshootNoiseBiasPct;
            EXPECT_TRUE(read.overshootBiasTakenOff);
        }
        EXPECT_GE(held, kRuns * 95 / 100) << "truth " << truth.overshootPct.value;
        EXPECT_GT(bias, 0.0);
    }
    // Without noise measured before the step the bias is said but not taken off: the readings'
    // own spread may be a fast swing of the response.
    const StepFigures fromRest = MeasureStep(Sample(FirstOrder, 0.0022, 1.0, 10, true, 3), 0, 1000);
    EXPECT_FALSE(fromRest.overshootBiasTakenOff);
    EXPECT_GT(fromRest.overshootNoiseBiasPct, 0.0);
}

TEST(StepFigures, TooFewSamplesOrNoStepGiveNoTimes) {
    EXPECT_FALSE(MeasureStep({{0, 0}, {0.1, 1000}}, 0, 1000).riseTime);
    // From 500 to 500 there is no step height, so levels given as a share of the step mean
    // nothing.
    EXPECT_FALSE(MeasureStep(Sample(FirstOrder, 0.005, 1.0), 500, 500).settlingTime);
    EXPECT_FALSE(MeasureStep({}, 0, 1000).riseTime);
}

struct OscillationCase {
    const char* name;
    std::vector<SpeedSample> samples;
    bool sustained;
};
void PrintTo(const OscillationCase& c, std::ostream* out) { *out << c.name; }

class OscillationTable : public testing::TestWithParam<OscillationCase> {};

TEST_P(OscillationTable, IsFoundOnlyWhenItLasts) {
    const OscillationCase& c = GetParam();
    const Oscillation found = DetectOscillation(c.samples, 0, 1000, 1.0);
    EXPECT_EQ(found.sustained, c.sustained) << "peak to peak " << found.peakToPeakRpm << " at " << found.frequencyHz;
}

// Has to stay above the table: objects at namespace scope are initialised in the order of their
// definitions, and building the table already calls this one.
const Response kFlat = [](double t) { return FirstOrder(t); };
// DyingAway is the near miss: the ringing shrinks with exp(-10 t) and is below 0.1 rpm after one
// second, so it vanishes in the rounding. Swinging keeps 120 rpm peak to peak at 8 Hz throughout.
const OscillationCase kOscillationCases[] = {
    {"Settled", Sample(kFlat, 0.005, 3.0), false},
    {"NoiseOnly", Sample(kFlat, 0.005, 3.0, 8.0), false},
    {"DyingAway", Sample(Ringing, 0.005, 3.0), false},
    {"Swinging", Sample(Swinging, 0.005, 3.0), true},
    {"SwingingInNoise", Sample(Swinging, 0.005, 3.0, 10.0), true},
    {"RecordedTenTimesTooHigh", EveryNth(Recording("gains_ten_times_high.csv"), 5), true},
    {"RecordedFactoryGains", EveryNth(Recording("factory_gains.csv"), 5), false},
    {"RecordedTenTimesTooLow", EveryNth(Recording("gains_ten_times_low.csv"), 5), false},
};
INSTANTIATE_TEST_SUITE_P(Table, OscillationTable, testing::ValuesIn(kOscillationCases),
                         [](const testing::TestParamInfo<OscillationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace veltro9::tuning
