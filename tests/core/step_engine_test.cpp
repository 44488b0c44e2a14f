// The step engine on a virtual clock: a small plant answers each reading at the pace a line gives,
// and the engine's orders drive it. What each kind of response ends as, and the figures beside it.

#include "tuning/step_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace veltro9::tuning {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A speed loop seen from outside: the set-point ramps, the speed follows it with a lag, at most
// as fast as the current allows; optional noise, a swing that does not die, readings that stall.
struct Plant {
    double lagSeconds = 0.05;
    double mostRpmPerSecond = 1e9;  // the current limit
    double noiseRpm = 0.0;
    double swingRpm = 0.0;
    double swingHz = 0.0;
    double swingFrom = 0.0;  // seconds on the plant's clock
    double secondsPerReading = 0.0025;  // the line's pace
    double stallEvery = 0.0;            // every so many seconds a reading takes 60 ms more
    double rampRpmPerSecond = 1000;
    double stuckRpm = 0.0;  // after the stop the speed stays here (a driver that ignores it)
    // The current: this much per RPM/s of the speed's change, up to the limit where it is held.
    double ampsPerRpmPerSecond = 0.01;
    double limitAmps = 15.0;

    double setpoint = 0, speed = 0, target = 0, now = 0, pulling = 0;
    std::mt19937 random{7};

    void Advance(double seconds) {
        for (double t = 0; t < seconds; t += 0.0005) {
            const double dt = 0.0005;
            setpoint += std::clamp(target - setpoint, -rampRpmPerSecond * dt, rampRpmPerSecond * dt);
            const double pull = (setpoint - speed) / lagSeconds;
            pulling = std::clamp(pull, -mostRpmPerSecond, mostRpmPerSecond);
            speed += pulling * dt;
            if (target == 0 && std::abs(speed) < 1.0) speed = setpoint = 0;  // stopped: the driver goes idle
            if (target == 0 && stuckRpm != 0.0) speed = stuckRpm;
        }
        now += seconds;
    }
    double Reading() {
        std::normal_distribution<double> noise(0.0, noiseRpm > 0 ? noiseRpm : 1.0);
        const double swing =
            swingRpm * std::sin(2 * kPi * swingHz * now) * (target != 0 && now >= swingFrom ? 1.0 : 0.0);
        const double rpm = speed + swing + (noiseRpm > 0 ? noise(random) : 0.0);
        return speed == 0.0 && target == 0.0 ? 0.0 : std::round(rpm);
    }
    double Current() const { return std::min(limitAmps, std::abs(pulling) * ampsPerRpmPerSecond); }
};

// The engine driven as the command line drives it; the plant's clock is the only clock.
StepRun Drive(Plant plant, StepPlan plan) {
    plan.accelerationRpmPerS = plan.decelerationRpmPerS = plant.rampRpmPerSecond;
    plan.currentLimitAmps = plant.limitAmps;
    StepEngine engine(plan, Gains{1.0, 0.1, 0.0});
    double nextStall = plant.stallEvery;
    for (StepEngine::Order order = engine.Begin(); order != StepEngine::Order::Done;) {
        if (plant.now > 120) break;  // a runaway engine fails the test below, not the machine
        switch (order) {
            case StepEngine::Order::RunToStart: plant.target = *plan.fromRpm; order = engine.CommandTaken(plant.now); break;
            case StepEngine::Order::RunToTarget: plant.target = plan.toRpm; order = engine.CommandTaken(plant.now); break;
            case StepEngine::Order::Stop: plant.target = 0; order = engine.CommandTaken(plant.now); break;
            default: {
                const double takenAt = plant.now;
                const double rpm = plant.Reading();
                const std::optional<double> amps =
                    engine.ReadsCurrent() ? std::optional<double>(plant.Current()) : std::nullopt;
                double wait = plant.secondsPerReading;
                if (plant.stallEvery > 0 && plant.now >= nextStall) {
                    wait += 0.06;
                    nextStall += plant.stallEvery;
                }
                plant.Advance(wait);
                order = engine.Reading(takenAt, rpm, amps);
            }
        }
    }
    engine.Conclude();
    return engine.Run();
}

TEST(StepEngine, EachResponseEndsAsItShould) {
    const auto plant = [](auto change) {
        Plant p;
        change(p);
        return p;
    };
    const struct {
        const char* name;
        Plant plant;
        StepPlan plan;
        StepEnding ending;
        std::optional<bool> settles;  // none: the noise decides, not the engine
    } cases[] = {
        {"clean", plant([](Plant&) {}), {1000, std::nullopt, 0, 0, 0, true}, StepEnding::Measured, true},
        {"noisy", plant([](Plant& p) { p.noiseRpm = 3; }), {1000, std::nullopt, 0, 0, 0, true}, StepEnding::Measured, true},
        {"from a running speed", plant([](Plant&) {}), {1000, 500.0, 0, 0, 0, true}, StepEnding::Measured, true},
        // The noise held at the start speed widens the settling band: a noisy speed settles too.
        {"from a running speed, noisy", plant([](Plant& p) { p.noiseRpm = 20; }), {1000, 500.0, 0, 0, 0, true},
         StepEnding::Measured, true},
        {"current-limited", plant([](Plant& p) { p.mostRpmPerSecond = 400; }), {1000, std::nullopt, 0, 0, 0, true},
         StepEnding::Measured, true},
        {"oscillating", plant([](Plant& p) { p.swingRpm = 60, p.swingHz = 8; }), {1000, std::nullopt, 10, 0, 0, true},
         StepEnding::Oscillating, false},
        {"a swing that starts late in a long capture", plant([](Plant& p) { p.swingRpm = 60, p.swingHz = 8, p.swingFrom = 30; }),
         {1000, std::nullopt, 60, 0, 0, true}, StepEnding::Oscillating, false},
        {"gaps in the readings", plant([](Plant& p) { p.stallEvery = 0.3; }), {1000, std::nullopt, 0, 0, 0, true},
         StepEnding::Measured, true},
        {"a line too slow", plant([](Plant& p) { p.secondsPerReading = 1.0 / 37; }), {1000, std::nullopt, 0, 0, 0, true},
         StepEnding::TooFewSamples, true},
        {"a start speed never reached", plant([](Plant& p) { p.mostRpmPerSecond = 1e-3; }),
         {1000, 500.0, 0, 0, 0, false}, StepEnding::NotAtStart, false},
        // A tuning learns from the way there: it is the step, from rest to the start speed.
        {"a start speed never reached, in a tuning", plant([](Plant& p) { p.mostRpmPerSecond = 1e-3; }),
         {1000, 500.0, 0, 0, 0, true}, StepEnding::NotAtStart, false},
        {"a heavy motor's long way to the start speed", plant([](Plant& p) { p.mostRpmPerSecond = 60; }),
         {1000, 850.0, 5, 0, 0, true}, StepEnding::Measured, true},
        // 12 RPM from peak to peak at 26 Hz: its smoothed speed stays in the band, yet it is no speed held.
        {"a swing inside the band at the start speed", plant([](Plant& p) { p.swingRpm = 6, p.swingHz = 26; }),
         {1000, 850.0, 0, 0, 0, false}, StepEnding::NotAtStart, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StepRun run = Drive(c.plant, c.plan);
        EXPECT_EQ(run.ending, c.ending);
        if (c.settles) {
            EXPECT_EQ(run.figures.settlingTime.has_value(), *c.settles);
        }
        if (c.ending == StepEnding::Measured) {
            EXPECT_FALSE(run.oscillation.sustained);
            EXPECT_TRUE(run.figures.riseTime);
            EXPECT_EQ(run.fromRpm, c.plan.fromRpm.value_or(0.0));
            EXPECT_GT(run.samples.back().seconds, 1.0) << "captured past the ramp";
        }
        if (c.ending == StepEnding::NotAtStart && c.plan.stopOnOscillation) {
            EXPECT_EQ(run.fromRpm, 0.0);
            EXPECT_EQ(run.toRpm, *c.plan.fromRpm);
            EXPECT_FALSE(run.samples.empty());
        }
    }
}

// A heavy motor that coasts slowly to rest is waited for while it keeps slowing; one that stays
// turning after the stop ends as not at rest.
// The current is read beside every few samples of the capture, and a response the current limit
// held for much of its rise says so; a limit touched at the start of a small fast step does not.
TEST(StepEngine, SaysWhenTheCurrentLimitSetTheResponse) {
    const auto plant = [](auto change) {
        Plant p;
        change(p);
        return p;
    };
    const struct {
        const char* name;
        Plant plant;
        StepPlan plan;
        bool limited;
    } cases[] = {
        {"free: 10 A of 15 on the ramp", plant([](Plant&) {}), {1000, std::nullopt, 0, 0, 0, false}, false},
        {"held at the limit all the ramp", plant([](Plant& p) { p.mostRpmPerSecond = 400, p.limitAmps = 4; }),
         {1000, std::nullopt, 0, 0, 0, false}, true},
        // 100 RPM/50 ms asks for 2000 RPM/s, 1500 at most: the limit holds for 14 ms of a 110 ms rise.
        {"touched briefly by a small fast step", plant([](Plant& p) { p.rampRpmPerSecond = 65535, p.mostRpmPerSecond = 1500; }),
         {1000, 900.0, 1.0, 0, 0, false}, false},
        {"a large fast step", plant([](Plant& p) { p.rampRpmPerSecond = 65535, p.mostRpmPerSecond = 1500; }),
         {1000, 500.0, 1.0, 0, 0, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StepRun run = Drive(c.plant, c.plan);
        ASSERT_EQ(run.ending, StepEnding::Measured);
        ASSERT_TRUE(run.figures.currentLimit);
        EXPECT_EQ(run.figures.currentLimit->setsResponse, c.limited) << run.figures.currentLimit->shareAtLimit;
        EXPECT_EQ(run.figures.currentLimit->limitAmps, c.plant.limitAmps);
        EXPECT_NEAR(run.currents.size(), run.samples.size() / kCurrentEverySamples, 1.0);
        EXPECT_LE(run.figures.currentLimit->peakAmps, c.plant.limitAmps);
    }
    // Without the limit known the current is not read, and nothing is said about it.
    Plant limited;
    limited.mostRpmPerSecond = 400;
    limited.limitAmps = 0;
    const StepRun unknown = Drive(limited, {1000, std::nullopt, 0, 0, 0, false});
    EXPECT_TRUE(unknown.currents.empty());
    EXPECT_FALSE(unknown.figures.currentLimit);
}

TEST(StepEngine, TheCoastIsWaitedForWhileTheMotorKeepsSlowing) {
    Plant heavy;
    heavy.mostRpmPerSecond = 40;  // 25 s from 1000 RPM to rest, far past the ramp's second
    const StepRun slow = Drive(heavy, {1000, std::nullopt, 1.0, 0, 0, false});
    EXPECT_EQ(slow.ending, StepEnding::Measured);
    EXPECT_EQ(slow.lastRpm, 0.0);

    Plant stuck;
    stuck.stuckRpm = 300;
    const StepRun turning = Drive(stuck, {1000, std::nullopt, 1.0, 0, 0, false});
    EXPECT_EQ(turning.ending, StepEnding::NotAtRest);
    EXPECT_EQ(turning.lastRpm, 300.0);
}

TEST(StepEngine, CsvRowsKeepAPointAndTheRunsNumber) {
    StepRun run;
    run.gains = {1.5, 0.1, 0.0};
    run.toRpm = 1000;
    run.samples = {{0.0025, 12}, {0.005, -3}};
    EXPECT_EQ(StepCsvRows(run, 2), "2,1.500,0.100,0.000,0.002500,1000,12\n2,1.500,0.100,0.000,0.005000,1000,-3\n");
}

}  // namespace
}  // namespace veltro9::tuning
