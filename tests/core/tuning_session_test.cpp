#include "tuning/tuning_session.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltro9::tuning {
namespace {

// A model of the nominal motor and the step it gives with the given gains, every 10 ms in whole RPM
// (enough for the fit, and quick).
PlantModel NominalMotor() {
    PlantModel m;
    m.gain = 48, m.pole = 0.27, m.deadTime = 0.012, m.offset = 3.3;
    return m;
}

constexpr double kSeconds = 1.5;

StepRecord StepOf(const Gains& gains, const PlantModel& plant = NominalMotor(), double fromRpm = 0,
                  double rampRpmPerSecond = 1000, double seconds = kSeconds) {
    StepRecord step;
    step.fromRpm = fromRpm;
    step.toRpm = 1000;
    step.rampRpmPerSecond = rampRpmPerSecond;
    step.gains = gains;
    const auto fine = PredictResponse(plant, step, gains, seconds);
    for (size_t i = 0; i < fine.size(); i += 10) step.samples.push_back({fine[i].seconds, std::round(fine[i].rpm)});
    return step;
}

const Gains kFactory{1.0, 0.1, 0.0};
const StepFigures kUnsettled{};  // calm but never settled: the style is not met
const Oscillation kCalm{}, kSwinging{true, 200.0, 12.0};

// The steps follow the suggestions; a swinging step has the last calm gains written back, or
// those from before while none was calm.
TEST(TuningSession, ASwingingStepHasTheLastCalmGainsWrittenBack) {
    TuningSession rules(kFactory, Style::Standard);
    const auto first = rules.AfterStep(StepOf(kFactory), kUnsettled, kSwinging);
    EXPECT_TRUE(first.writeBack && *first.writeBack == kFactory) << "nothing calm yet: the gains from before";
    ASSERT_TRUE(first.step);
    EXPECT_TRUE(rules.Current() == *first.step);
    EXPECT_TRUE(rules.Suggested() && *rules.Suggested() == *first.step);

    const Gains calm = rules.Current();
    const auto second = rules.AfterStep(StepOf(calm), kUnsettled, kCalm);
    EXPECT_FALSE(second.writeBack);
    ASSERT_TRUE(second.captureAtLeastSeconds) << "an unsettled step is captured longer next time";
    EXPECT_NEAR(*second.captureAtLeastSeconds, 2 * kSeconds, 0.02);
    ASSERT_TRUE(second.step);
    const auto third = rules.AfterStep(StepOf(rules.Current()), kUnsettled, kSwinging);
    EXPECT_TRUE(third.writeBack && *third.writeBack == calm);
    EXPECT_FALSE(rules.Met());
    EXPECT_TRUE(rules.Outcome() == calm);
}

TEST(TuningSession, EndsWhenAStepMeetsTheStyle) {
    TuningSession rules(kFactory, Style::Standard);
    const StepRecord step = StepOf(kFactory);
    const StepFigures figures = MeasureStep(step.samples, step.fromRpm, step.toRpm);
    ASSERT_TRUE(MeetsStyle(figures, kCalm, Style::Standard));
    const auto next = rules.AfterStep(step, figures, kCalm);
    EXPECT_FALSE(next.step);
    EXPECT_FALSE(next.writeBack);
    EXPECT_TRUE(rules.Met());
    EXPECT_TRUE(rules.Outcome() == kFactory);
}

// Gains that meet the style far from the advice for the plant try the advice; where that step
// does not meet the style, or the current limit set it, the gains that did are kept.
TEST(TuningSession, GainsThatMetFarFromTheAdviceAreKeptWhenTheAdviceDoesNot) {
    PlantModel light = NominalMotor();
    light.gain *= 10;
    StepFigures met;
    met.settlingTime = Figure{0.2, 0.005};
    StepFigures limited = met;
    limited.currentLimit = CurrentLimitFigure{15.0, 15.0, 0.8, true};
    const struct {
        const char* name;
        StepFigures advised;  // what the advice's step shows
    } cases[] = {{"not settled", kUnsettled}, {"set by the current limit", limited}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuningSession rules(kFactory, Style::Standard);
        const auto first = rules.AfterStep(StepOf(kFactory, light), met, kCalm);
        ASSERT_TRUE(first.step) << "Kp 1 is far above what the light motor wants";
        EXPECT_LT(first.step->kp, kFactory.kp);
        EXPECT_FALSE(rules.Met());
        ASSERT_TRUE(rules.Advised());
        EXPECT_GT(rules.Advised()->plant.gain, 5 * NominalMotor().gain);

        const auto second = rules.AfterStep(StepOf(rules.Current(), light), c.advised, kCalm);
        EXPECT_FALSE(second.step);
        EXPECT_FALSE(second.writeBack);
        EXPECT_TRUE(rules.Met());
        EXPECT_TRUE(rules.Outcome() == kFactory);
    }
}

TEST(TuningSession, ASwingingStepAfterOneThatMetHasThoseGainsWrittenBack) {
    PlantModel light = NominalMotor();
    light.gain *= 10;
    StepFigures met;
    met.settlingTime = Figure{0.2, 0.005};
    TuningSession rules(kFactory, Style::Standard);
    ASSERT_TRUE(rules.AfterStep(StepOf(kFactory, light), met, kCalm).step);
    const auto second = rules.AfterStep(StepOf(rules.Current(), light), kUnsettled, kSwinging);
    EXPECT_TRUE(second.writeBack && *second.writeBack == kFactory);
    EXPECT_FALSE(second.step);
    EXPECT_TRUE(rules.Outcome() == kFactory);
}

// A step whose response the current limit set says nothing about the gains: the same step that
// meets the style with its current free neither meets it nor gives a suggestion once limited.
TEST(TuningSession, AStepTheCurrentLimitSetGivesNoGains) {
    TuningSession rules(kFactory, Style::Standard);
    const StepRecord step = StepOf(kFactory);
    StepFigures figures = MeasureStep(step.samples, step.fromRpm, step.toRpm);
    ASSERT_TRUE(MeetsStyle(figures, kCalm, Style::Standard));
    figures.currentLimit = CurrentLimitFigure{15.0, 15.0, 0.8, true};
    const auto next = rules.AfterStep(step, figures, kCalm);
    EXPECT_TRUE(next.currentLimited);
    EXPECT_FALSE(next.step);
    EXPECT_FALSE(next.writeBack);
    EXPECT_FALSE(rules.Met());
    EXPECT_FALSE(rules.Suggested());
    EXPECT_TRUE(rules.Outcome() == kFactory);

    // Run again on a smaller step whose current stays below the limit, the same gains meet the style.
    figures.currentLimit = CurrentLimitFigure{15.0, 9.0, 0.0, false};
    const auto again = rules.AfterStep(step, figures, kCalm);
    EXPECT_FALSE(again.currentLimited);
    EXPECT_TRUE(rules.Met());
}

// A small fast step reaches the limit with nearly any Kp: the ramp's feed-forward alone asks for
// more at once. Where the limit is known, the plant identified with it tells whether the gains still
// shaped what followed (then the step counts as any other); where halving or doubling the gains
// would change nothing the step is not met, and its next gains come from that plant; where the
// limit is not known, the step gives no gains at all.
TEST(TuningSession, AStepThatReachedTheLimitCountsWhereTheGainsShapedIt) {
    const auto limitedTo = [](double limit) {
        PlantModel m = NominalMotor();
        m.outputLimit = limit;
        return m;
    };
    const struct {
        const char* name;
        PlantModel plant;
        std::optional<double> knownLimit;
        bool limited;
        bool nextFromThePlant;
    } cases[] = {
        {"15 A, known", limitedTo(50), 50.0, false, false},
        {"15 A, not known", limitedTo(50), std::nullopt, true, false},
        {"1.8 A, known: the limit makes it all", limitedTo(6), 6.0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuningSession rules(kFactory, Style::Standard, c.knownLimit);
        const StepRecord step = StepOf(kFactory, c.plant, 850, 65535);
        StepFigures figures = MeasureStep(step.samples, step.fromRpm, step.toRpm);
        figures.currentLimit = CurrentLimitFigure{15.0, 15.0, 0.8, true};
        const auto next = rules.AfterStep(step, figures, kCalm);
        EXPECT_EQ(next.currentLimited, c.limited);
        if (c.limited) {
            EXPECT_FALSE(rules.Met());
            EXPECT_EQ(next.step.has_value(), c.nextFromThePlant);
            EXPECT_EQ(rules.Suggested().has_value(), c.nextFromThePlant);
        } else {
            EXPECT_TRUE(rules.Met() || rules.Suggested()) << "met, or gains to try next";
        }
    }
}

// Where the limit makes a small fast step nearly whole (a heavy motor, or a low limit), the advice's
// own gains meet the style on it when calm and settled within the style: the plant identified with
// the limit vouches for them. Other gains on the same step do not.
TEST(TuningSession, TheAdvicesGainsMeetTheStyleOnAStepTheLimitSet) {
    PlantModel plant = NominalMotor();
    plant.outputLimit = 10;
    constexpr double kLong = 3.0;
    const auto advice = Advise(StepOf(kFactory, plant, 850, 65535, kLong), Style::Standard, plant.outputLimit);
    ASSERT_TRUE(advice);
    const struct {
        const char* name;
        Gains gains;
        bool met;
    } cases[] = {
        {"the advice's", advice->checked, true},
        {"a tenth of them", AsWritten({advice->checked.kp / 10, advice->checked.ki / 10, 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuningSession rules(c.gains, Style::Standard, plant.outputLimit);
        const StepRecord step = StepOf(c.gains, plant, 850, 65535, kLong);
        StepFigures figures = MeasureStep(step.samples, step.fromRpm, step.toRpm);
        ASSERT_TRUE(MeetsStyle(figures, kCalm, Style::Standard));
        figures.currentLimit = CurrentLimitFigure{3.0, 3.0, 1.0, true};
        const auto next = rules.AfterStep(step, figures, kCalm);
        EXPECT_EQ(rules.Met(), c.met);
        EXPECT_EQ(next.limitSetAdviceMet, c.met);
        EXPECT_EQ(next.step.has_value(), !c.met) << "the others try the advice";
    }
}

// Kp times the speed's noise is the current's noise: gains that carry five of its deviations to the
// limit do not meet the style whatever their step shows, and the next gains keep within it.
TEST(TuningSession, GainsThatCarryTheNoiseToTheLimitDoNotMeetTheStyle) {
    constexpr double kLimit = 50;
    const struct {
        double noiseRpm;
        bool met;
    } cases[] = {{1.0, true}, {20.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noiseRpm);
        TuningSession rules(kFactory, Style::Standard, kLimit);
        const StepRecord step = StepOf(kFactory);
        StepFigures figures = MeasureStep(step.samples, step.fromRpm, step.toRpm);
        ASSERT_TRUE(MeetsStyle(figures, kCalm, Style::Standard));
        figures.noiseRpm = c.noiseRpm;
        const auto next = rules.AfterStep(step, figures, kCalm);
        EXPECT_EQ(rules.Met(), c.met);
        if (!c.met) {
            ASSERT_TRUE(next.step);
            EXPECT_LE(next.step->kp, kLimit / (kNoiseDeviationsWithinLimit * c.noiseRpm));
        }
    }
}

// A calm step within the style by its value but with bounds too wide to tell it (a noisy speed on a
// small step) does not meet the style: where the caller can run a larger step the same gains go again
// on one, otherwise the advice is tried.
TEST(TuningSession, AStepTooNoisyToTellTheStyleIsRunAgainLarger) {
    const struct {
        double uncertaintyPct;
        bool canWiden;
        bool wider;
    } cases[] = {{20.0, true, true}, {2.0, true, false}, {20.0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uncertaintyPct << (c.canWiden ? " %, can widen" : " %"));
        TuningSession rules(kFactory, Style::Standard);
        rules.CanWidenSteps(c.canWiden);
        StepFigures figures;
        figures.settlingTime = Figure{0.2, 0.005};
        figures.overshootPct = {5.0, c.uncertaintyPct};
        const auto next = rules.AfterStep(StepOf(kFactory), figures, kCalm);
        EXPECT_EQ(next.widerStep, c.wider);
        EXPECT_EQ(rules.Met(), c.uncertaintyPct <= 10.0);
        if (c.wider) {
            EXPECT_FALSE(next.step || rules.Suggested());
        }
    }
}

TEST(TuningSession, TakesSixStepsAtTheMost) {
    TuningSession rules(kFactory, Style::Standard);
    // A motor that seems to change between steps keeps the suggestions moving.
    PlantModel lighter = NominalMotor();
    lighter.gain *= 3;
    int steps = 0;
    for (bool more = true; more && steps < 10; ++steps)
        more = rules.AfterStep(StepOf(rules.Current(), steps % 2 ? lighter : NominalMotor()), kUnsettled, kCalm).step.has_value();
    EXPECT_EQ(steps, kMostTuningSteps);
    EXPECT_EQ(rules.Steps(), kMostTuningSteps);
    EXPECT_FALSE(rules.Met());
    EXPECT_TRUE(rules.Outcome() == rules.Current()) << "the last step was calm";
}

}  // namespace
}  // namespace veltro9::tuning
