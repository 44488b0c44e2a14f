#include "tuning/plant_identification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace veltro9::tuning {
namespace {

PlantModel Plant(double gain, double pole, double deadTime, double offset, double limit) {
    PlantModel m;
    m.gain = gain, m.pole = pole, m.deadTime = deadTime, m.offset = offset, m.outputLimit = limit;
    return m;
}

constexpr double kFactoryLimit = 50.0;  // 1.5 × 10 A over 0.3 A a unit

// The tuning's small step: running at 850 RPM, the target to 1000 RPM with the ramps at their
// fastest, sampled every 4 ms in whole RPM as the driver reports, with the speed's noise on top.
StepRecord SmallStepOf(const PlantModel& plant, const Gains& gains, double noiseRpm, double seconds = 1.0) {
    StepRecord step;
    step.fromRpm = 850;
    step.toRpm = 1000;
    step.rampRpmPerSecond = 65535;
    step.gains = gains;
    std::mt19937 random(35);
    std::normal_distribution<double> noise(0.0, noiseRpm > 0 ? noiseRpm : 1.0);
    const auto fine = PredictResponse(plant, step, gains, seconds);
    for (size_t i = 0; i < fine.size(); i += 4)
        step.samples.push_back({fine[i].seconds, std::round(fine[i].rpm + (noiseRpm > 0 ? noise(random) : 0.0))});
    return step;
}

struct IdentificationCase {
    const char* name;
    PlantModel plant;
    Gains gains;
    double noiseRpm;
    double tolerance;  // share of g, and of the product g·θ that SIMC's gain comes from
    // A loop much slower than the dead time shows g·θ, not each: SIMC needs no more.
    bool separable = true;
    double seconds = 1.0;  // captured: a motor held at the limit needs long enough to leave it
};
void PrintTo(const IdentificationCase& c, std::ostream* out) { *out << c.name; }

class IdentificationTable : public testing::TestWithParam<IdentificationCase> {};

// The plant behind a closed-loop small step, whatever gains the loop ran with, the current limit
// binding for part of the step and the speed noisy.
TEST_P(IdentificationTable, FindsThePlantBehindTheLoop) {
    const IdentificationCase& c = GetParam();
    const auto fitted = FitPlant(SmallStepOf(c.plant, c.gains, c.noiseRpm, c.seconds), kFactoryLimit);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->gain * fitted->deadTime / (c.plant.gain * c.plant.deadTime), 1.0, c.tolerance);
    if (c.separable) {
        EXPECT_NEAR(fitted->gain / c.plant.gain, 1.0, c.tolerance);
        EXPECT_NEAR(fitted->deadTime, c.plant.deadTime, 0.003);
    }
    EXPECT_EQ(fitted->outputLimit, kFactoryLimit) << "the limit as known, not fitted";
    EXPECT_LT(fitted->rmsErrorRpm, c.noiseRpm + 1.0) << "the fit leaves only the noise and the rounding";
}

const IdentificationCase kIdentificationCases[] = {
    {"NominalMotorFactoryGains", Plant(48, 0.27, 0.012, 3.3, kFactoryLimit), {1.0, 0.1, 0}, 0, 0.1},
    {"LightMotor", Plant(480, 2.7, 0.008, 0.3, kFactoryLimit), {1.0, 0.1, 0}, 0, 0.1},
    {"HeavyMotorUnderLoad", Plant(2.4, 0.0135, 0.012, 30.0, kFactoryLimit), {1.0, 0.1, 0}, 0, 0.25, false, 5.0},
    {"GainsTenTimesHigh", Plant(48, 0.27, 0.012, 3.3, kFactoryLimit), {10.0, 1.0, 0}, 0, 0.1},
    {"GainsTenTimesLow", Plant(48, 0.27, 0.012, 3.3, kFactoryLimit), {0.1, 0.01, 0}, 0, 0.1},
    {"NoisySpeed", Plant(48, 0.27, 0.012, 3.3, kFactoryLimit), {1.0, 0.1, 0}, 10.0, 0.35},
    {"NoisyLightMotor", Plant(240, 1.35, 0.010, 10.0, kFactoryLimit), {1.0, 0.1, 0}, 5.0, 0.35},
};
INSTANTIATE_TEST_SUITE_P(Table, IdentificationTable, testing::ValuesIn(kIdentificationCases),
                         [](const testing::TestParamInfo<IdentificationCase>& info) { return info.param.name; });

// The dead time between two ticks of the loop is found too (the fit's cost is smooth in it).
TEST(FitPlant, FindsADeadTimeBetweenTicks) {
    const auto fitted = FitPlant(SmallStepOf(Plant(48, 0.27, 0.0105, 3.3, kFactoryLimit), {1.0, 0.1, 0}, 0), kFactoryLimit);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->deadTime, 0.0105, 0.001);
}

TEST(LawLimit, TheLowerOfOneAndAHalfRatedAndTheMaximum) {
    EXPECT_DOUBLE_EQ(*LawLimit(10.0, 30.0), 50.0);
    EXPECT_DOUBLE_EQ(*LawLimit(10.0, 12.0), 40.0);
    EXPECT_DOUBLE_EQ(*LawLimit(0.0, 12.0), 40.0) << "no rated current: the maximum alone";
    EXPECT_FALSE(LawLimit(0.0, 0.0));
}

}  // namespace
}  // namespace veltro9::tuning
