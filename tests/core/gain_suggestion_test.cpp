#include "tuning/gain_suggestion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace veltro9::tuning {
namespace {

// A step of a known model with known gains, sampled every 5 ms in whole RPM as the driver reports.
StepRecord StepOf(const PlantModel& plant, const Gains& gains, double seconds = 2.5) {
    StepRecord step;
    step.fromRpm = 0;
    step.toRpm = 1000;
    step.rampRpmPerSecond = 1000;
    step.gains = gains;
    const auto fine = PredictResponse(plant, step, gains, seconds);
    // Taking every fifth point gives the 5 ms spacing. Rounding puts up to 0.5 RPM of error into a
    // sample, which the fit's limit of 2 RPM has to leave room for.
    for (size_t i = 0; i < fine.size(); i += 5) step.samples.push_back({fine[i].seconds, std::round(fine[i].rpm)});
    return step;
}

struct FitCase {
    const char* name;
    PlantModel plant;
    Gains gains;
    // A step held at the current limit nearly throughout shows the limit's acceleration, not g.
    bool identifiable = true;
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitTable : public testing::TestWithParam<FitCase> {};

TEST_P(FitTable, RecoversTheModelThatMadeTheStep) {
    const FitCase& c = GetParam();
    const auto fitted = FitPlant(StepOf(c.plant, c.gains));
    ASSERT_TRUE(fitted);
    EXPECT_LT(fitted->rmsErrorRpm, 2.0);
    if (!c.identifiable) return;
    // The ratio makes the tolerance 10 % of the true gain, equally strict for a gain of 5 and one
    // of 160.
    EXPECT_NEAR(fitted->gain / c.plant.gain, 1.0, 0.1);
    EXPECT_NEAR(fitted->deadTime, c.plant.deadTime, 0.003);
}

// The default limit of 1e300 is in effect no limit.
PlantModel Plant(double gain, double pole, double deadTime, double offset, double limit = 1e300) {
    PlantModel m;
    m.gain = gain, m.pole = pole, m.deadTime = deadTime, m.offset = offset, m.outputLimit = limit;
    return m;
}

// In the last row a limit of 10 at a gain of 48 allows only about 480 RPM/s, below the ramp's 1000
// RPM/s, so the output stays at its limit.
const FitCase kFitCases[] = {
    {"NominalMotorFactoryGains", Plant(48, 0.27, 0.012, 3.3), {1.0, 0.1, 0}},
    {"LightMotorRinging", Plant(160, 0.27, 0.006, 1.0), {1.0, 0.1, 0}},
    {"HeavyMotorSluggish", Plant(5, 0.03, 0.012, 10.0), {1.0, 0.1, 0}},
    {"HeldAtTheCurrentLimit", Plant(48, 0.27, 0.012, 3.3, 10.0), {1.0, 0.1, 0}, false},
};
INSTANTIATE_TEST_SUITE_P(Table, FitTable, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// The simulator's own step with the factory gains: its motor buys 0.3 A per unit of output and
// 159 RPM/s per ampere, about 48 RPM/s per unit.
TEST(FitPlant, FindsTheSimulatedMotorInARecordedStep) {
    std::ifstream file(VELTRO9_FIXTURES_DIR "/steps/factory_gains.csv");
    StepRecord step;
    step.toRpm = 1000;
    step.rampRpmPerSecond = 1000;
    step.gains = {1.0, 0.1, 0.0};
    std::string line;
    // The index counts lines, not samples, so the thinning follows the file's lines. A line that
    // does not read as number, separator, number is skipped.
    for (int i = 0; std::getline(file, line); ++i) {
        SpeedSample s{};
        char comma = 0;
        std::istringstream fields(line);
        if (fields >> s.seconds >> comma >> s.rpm && i % 5 == 0) step.samples.push_back({s.seconds, std::round(s.rpm)});
    }
    const auto fitted = FitPlant(step);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->gain, 47.7, 5.0);
    EXPECT_LT(fitted->deadTime, 0.02);
}

TEST(FitPlant, NeedsAStepAndAClosedLoop) {
    StepRecord step = StepOf(Plant(48, 0.27, 0.012, 3.3), {1.0, 0.1, 0});
    // Each copy changes one thing in a step that FitPlant accepts, as the nominal row of the table
    // shows.
    StepRecord none = step;
    none.toRpm = none.fromRpm;
    EXPECT_FALSE(FitPlant(none));
    StepRecord open = step;
    open.gains.kp = 0;
    EXPECT_FALSE(FitPlant(open));
    StepRecord few = step;
    few.samples.resize(5);
    EXPECT_FALSE(FitPlant(few));
}

struct SuggestionCase {
    const char* name;
    PlantModel plant;
    Style style;
    Gains current;
    Gains expected;
};
void PrintTo(const SuggestionCase& c, std::ostream* out) { *out << c.name; }

class SuggestionTable : public testing::TestWithParam<SuggestionCase> {};

// With g = 50 and θ = 0.01, Standard takes τc = θ: Kp = 1/(50 × 0.02) = 1.0 and Ki = 0.01/0.08 =
// 0.125. Smooth takes 2θ, Fast θ/2. Both gains stay within a quarter and four times their current
// values, and Ki follows the limited Kp: in AtMostFourTimesDown Kp is held at 0.25, so Ki = 0.25 ×
// 0.01/0.08 = 0.031.
TEST_P(SuggestionTable, FollowsSimc) {
    const SuggestionCase& c = GetParam();
    const Gains next = SuggestGains(c.plant, c.style, c.current);
    EXPECT_NEAR(next.kp, c.expected.kp, 0.0011);
    EXPECT_NEAR(next.ki, c.expected.ki, 0.0011);
    // The rule has no derivative term, so the current one must pass through unchanged.
    EXPECT_NEAR(next.kd, c.current.kd, 0.0011);
}

// Kp = 1/(g(τc + θ)), Ki = Kp·10 ms / min(1/a, 4(τc + θ)), at the page's three decimals.
const SuggestionCase kSuggestionCases[] = {
    {"Standard", Plant(50, 0.0, 0.01, 0), Style::Standard, {1, 0.1, 0.2}, {1.0, 0.125, 0.2}},
    {"Smooth", Plant(50, 0.0, 0.01, 0), Style::Smooth, {1, 0.1, 0}, {0.667, 0.056, 0}},
    {"Fast", Plant(50, 0.0, 0.01, 0), Style::Fast, {1, 0.1, 0}, {1.333, 0.222, 0}},
    {"SlowPoleSetsTheIntegralTime", Plant(50, 20.0, 0.01, 0), Style::Standard, {1, 0.1, 0}, {1.0, 0.2, 0}},
    {"DeadTimeNeverBelowTheFloor", Plant(50, 0.0, 0.001, 0), Style::Standard, {1, 0.1, 0}, {2.0, 0.4, 0}},
    {"AtMostFourTimesUp", Plant(1, 0.0, 0.01, 0), Style::Standard, {1, 0.1, 0}, {4.0, 0.4, 0}},
    {"AtMostFourTimesDown", Plant(5000, 0.0, 0.01, 0), Style::Standard, {1, 0.1, 0}, {0.25, 0.031, 0}},
};
INSTANTIATE_TEST_SUITE_P(Table, SuggestionTable, testing::ValuesIn(kSuggestionCases),
                         [](const testing::TestParamInfo<SuggestionCase>& info) { return info.param.name; });

// The tuning's small step (850 → 1000 RPM, ramps at their fastest) of a known plant, sampled every
// 4 ms in whole RPM.
StepRecord SmallStepOf(const PlantModel& plant, const Gains& gains, double seconds) {
    StepRecord step;
    step.fromRpm = 850;
    step.toRpm = 1000;
    step.rampRpmPerSecond = 65535;
    step.gains = gains;
    const auto fine = PredictResponse(plant, step, gains, seconds);
    for (size_t i = 0; i < fine.size(); i += 4) step.samples.push_back({fine[i].seconds, std::round(fine[i].rpm)});
    return step;
}

struct AdviceCase {
    const char* name;
    PlantModel plant;
    Gains gains;  // the step's
    double seconds;
};
void PrintTo(const AdviceCase& c, std::ostream* out) { *out << c.name; }

class AdviceTable : public testing::TestWithParam<AdviceCase> {};

// The advice for the identified plant is SIMC's for the true one (made gentler at most to half its
// Kp), and on the true plant its own step stays within the style, settled.
TEST_P(AdviceTable, GivesSimcsGainsThatHoldOnTheTruePlant) {
    const AdviceCase& c = GetParam();
    const StepRecord step = SmallStepOf(c.plant, c.gains, c.seconds);
    const auto advice = Advise(step, Style::Standard, c.plant.outputLimit);
    ASSERT_TRUE(advice);
    const Gains truth = SimcGains(c.plant, Style::Standard);
    EXPECT_NEAR(advice->simc.kp / truth.kp, 1.0, 0.35);
    EXPECT_GE(advice->checked.kp, 0.5 * advice->simc.kp - 0.001);
    EXPECT_LE(advice->checked.kp, advice->simc.kp + 0.001);
    EXPECT_LE(advice->checked.ki / advice->checked.kp, advice->simc.ki / advice->simc.kp + 0.002)
        << "the integral time only ever lengthened";
    const auto own = PredictResponse(c.plant, step, advice->checked, std::max(c.seconds, 2.0));
    const StepFigures figures = MeasureStep(own, step.fromRpm, step.toRpm);
    EXPECT_TRUE(figures.settlingTime);
    EXPECT_LE(figures.overshootPct.value, RuleOf(Style::Standard).acceptedOvershootPct);
    EXPECT_LE(advice->next.kp, c.gains.kp * kLargestChangeFactor + 0.001);
    EXPECT_GE(advice->next.kp, c.gains.kp / kLargestChangeFactor - 0.001);
}

const AdviceCase kAdviceCases[] = {
    {"NominalMotor", Plant(48, 0.27, 0.012, 3.3, 50), {1.0, 0.1, 0}, 1.0},
    {"LightMotorNearlyAnIntegrator", Plant(480, 2.7, 0.008, 0.3, 50), {1.0, 0.1, 0}, 1.0},
    {"HeavyMotor", Plant(2.4, 0.0135, 0.012, 10.0, 50), {1.0, 0.1, 0}, 4.0},
    {"FromGainsTenTimesHigh", Plant(48, 0.27, 0.012, 3.3, 50), {10.0, 1.0, 0}, 1.0},
};
INSTANTIATE_TEST_SUITE_P(Table, AdviceTable, testing::ValuesIn(kAdviceCases),
                         [](const testing::TestParamInfo<AdviceCase>& info) { return info.param.name; });

TEST(Gains, WrittenAsThePageWritesThem) {
    const auto pairs = GainPairs({2.5, 0.1, 1.23456});
    EXPECT_EQ(pairs[0], 0x14000u);
    EXPECT_EQ(pairs[1], 3276u) << "0.1 x 32768 = 3276.8, truncated";
    EXPECT_EQ(pairs[2], uint32_t(1.235 * 32768)) << "three decimals first";
    // The pair read back is slightly under 0.1, because the fraction cut off in writing is gone.
    EXPECT_EQ(AsWritten({2.5, 0.1, 0}).ki, 3276 / 32768.0);
    EXPECT_EQ(GainPairs({-1, 70000, 0})[0], 0u) << "held within what a pair can hold";
}

// Met: settled, calm, within the overshoot, and with figures whose bounds can tell the style (a
// noisy speed on a small step reads 9.31 ± 80 %, which cannot tell 9 % from 0 % or from 89 %).
TEST(MeetsStyle, SettledCalmWithinTheOvershootAndToldByTheBounds) {
    const struct {
        const char* name;
        Style style;
        double overshoot, uncertainty, band;
        bool settled;
        Oscillation swing;
        bool met;
    } cases[] = {
        {"within the standard", Style::Standard, 4.0, 0.1, 0.02, true, {}, true},
        {"beyond the smooth", Style::Smooth, 4.0, 0.1, 0.02, true, {}, false},
        {"oscillating", Style::Fast, 4.0, 0.1, 0.02, true, {true, 30, 25}, false},
        {"not settled", Style::Fast, 4.0, 0.1, 0.02, false, {}, false},
        {"a bound as wide as the limit", Style::Standard, 4.0, 10.0, 0.05, true, {}, true},
        {"a bound wider than the limit", Style::Standard, 9.31, 80.26, 0.05, true, {}, false},
        {"settled only in a band wider than the step", Style::Standard, 9.31, 5.0, 1.172, true, {}, false},
        {"a band wider than the overshoot accepted", Style::Standard, 2.0, 3.0, 0.12, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepFigures figures;
        if (c.settled) figures.settlingTime = Figure{1.0, 0.005};
        figures.overshootPct = {c.overshoot, c.uncertainty};
        figures.settlingBand = c.band;
        EXPECT_EQ(MeetsStyle(figures, c.swing, c.style), c.met);
    }
}

// Near the advice: within 1.5 × the checked Kp and within 0.5-2 × SIMC's, so that gains the check
// halved and the factor lowered again do not count as SIMC's.
TEST(NearAdvice, WithinTheCheckedKpAndSimcs) {
    Advice advice;
    advice.simc = {2.0, 0.2, 0.0};
    advice.checked = {1.0, 0.05, 0.0};
    const struct {
        double kp;
        bool near;
    } cases[] = {{1.0, true}, {1.4, true}, {0.7, false}, {1.6, false}, {2.0, false}};
    for (const auto& c : cases) EXPECT_EQ(NearAdvice({c.kp, 0.1, 0.0}, advice), c.near) << "Kp " << c.kp;
}

}  // namespace
}  // namespace veltro9::tuning
