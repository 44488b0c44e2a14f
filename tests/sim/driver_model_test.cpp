/*
 * Drives a DriverModel through its registers on a simulated clock: requests go in with Write and
 * Read, Advance moves time on, and results come back from the registers, the model's own getters
 * or a sink that records the true speed. Tables of cases feed the suites for register access, the
 * speed loop, faults and the link-loss stop, while single tests on the Motor fixture cover ramps,
 * stops, learning, current and temperature. Since time passes only in Advance, the order matters:
 * settings go in before the run command, and a speed can be checked only after enough simulated
 * seconds.
 */
#include "driver_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace veltro9::sim {
namespace {

// ---- Register access: which requests the driver takes and which exception it answers ----------

enum class Op { Read, Write };

struct AccessCase {
    const char* name;
    Op op;
    int first;
    std::vector<uint16_t> values;  // for a read: its size is the count
    uint8_t expected;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case name in a failure
// message; without it the struct would be dumped as raw bytes.
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

class RegisterAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(RegisterAccess, AnswersAndRefusedWritesChangeNothing) {
    const AccessCase& c = GetParam();
    DriverModel model({}, {});
    const RegisterFile before = model.Registers();
    // Copied because the parameter is const and a read fills the buffer. For a read the zeros in
    // the table only set the size.
    std::vector<uint16_t> values = c.values;
    const uint8_t code = c.op == Op::Read ? model.Read(c.first, static_cast<int>(values.size()), values.data())
                                          : model.Write(c.first, values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(code, c.expected);
    // Only a refused request must leave the map untouched. This matters for blocks: with pole
    // pairs 0 at register 45, the valid values for 40 to 44 in the same request must not be stored
    // either.
    if (code != 0) {
        EXPECT_EQ(model.Registers(), before);
    }
}

// Eighteen values for registers 40 to 57, so index 5 is register 45 (pole pairs) and indexes 6 to
// 8 are the phase registers 46 to 48, whose bytes hold each of the items 1 to 6 once. It must stay
// above kAccessCases, which copies it during start-up in order of definition.
const std::vector<uint16_t> kGoodMotorBlock = {1200, 0, 4000, 0, 200, 7, 0x0302, 0x0104, 0x0506,
                                               1,    2, 800,  900, 30, 40, 1,     0,      150};

// The offset counts from register 40 and must be 0 to 17, as the index is not checked:
// MotorBlockWith(8, 0x0500) spoils register 48 with an item 0 and leaves the rest valid, so a
// refusal can only come from that value.
std::vector<uint16_t> MotorBlockWith(int offset, uint16_t value) {
    std::vector<uint16_t> block = kGoodMotorBlock;
    block[static_cast<size_t>(offset)] = value;
    return block;
}

// The cases sit on the edges of the map. A read of 9 from 0 ends at register 8, which is readable
// itself, so it is the gap in between that refuses it; a read of 16 from 74 ends at 89, the last
// register, and crosses two adjoining blocks. For list values the last good one and the first bad
// one are paired where it matters, as 13 and 14 for register 86. A phase register carries two
// items, one per byte: 0x0101 repeats item 1 and 0x0702 has an item above 6.
const AccessCase kAccessCases[] = {
    {"ReadIdentity", Op::Read, 0, std::vector<uint16_t>(3), 0},
    {"ReadLiveStatus", Op::Read, 8, std::vector<uint16_t>(16), 0},
    {"ReadCommunicationPage", Op::Read, 80, std::vector<uint16_t>(10), 0},
    {"ReadAcrossPidAndCommunication", Op::Read, 74, std::vector<uint16_t>(16), 0},
    {"ReadIntoGapAfterIdentity", Op::Read, 0, std::vector<uint16_t>(9), kIllegalDataAddress},
    {"ReadGapRegister73", Op::Read, 73, std::vector<uint16_t>(1), kIllegalDataAddress},
    {"ReadBeyondMap", Op::Read, 89, std::vector<uint16_t>(2), kIllegalDataAddress},
    {"ReadWriteOnlyCommand", Op::Read, 32, std::vector<uint16_t>(1), kIllegalDataAddress},
    {"ReadFarAddress", Op::Read, 65000, std::vector<uint16_t>(1), kIllegalDataAddress},
    {"WriteMotorBlock", Op::Write, 40, kGoodMotorBlock, 0},
    {"WriteIdentity", Op::Write, 0, {5}, kIllegalDataAddress},
    {"WriteLiveStatus", Op::Write, 11, {0}, kIllegalDataAddress},
    {"WriteGapRegister36", Op::Write, 36, {1}, kIllegalDataAddress},
    {"WriteMotorBlockPlusGap", Op::Write, 40, [] { auto block = kGoodMotorBlock; block.push_back(0); return block; }(), kIllegalDataAddress},
    {"WritePastMotorBlock", Op::Write, 57, {1, 1}, kIllegalDataAddress},
    {"PolePairsZero", Op::Write, 45, {0}, kIllegalDataValue},
    {"PolePairsZeroAtEndOfBlock", Op::Write, 40, MotorBlockWith(5, 0), kIllegalDataValue},
    {"PolePairsOne", Op::Write, 45, {1}, 0},
    {"StopKindBeyondList", Op::Write, 32, {3}, kIllegalDataValue},
    {"PhaseLearningTwo", Op::Write, 35, {2}, kIllegalDataValue},
    {"StartLoadBeyondList", Op::Write, 50, {5}, kIllegalDataValue},
    {"BaudIndexBeyondList", Op::Write, 82, {5}, kIllegalDataValue},
    {"ParityIndexBeyondList", Op::Write, 83, {4}, kIllegalDataValue},
    {"CanBitRateLastItem", Op::Write, 86, {13}, 0},
    {"CanBitRateBeyondList", Op::Write, 86, {14}, kIllegalDataValue},
    {"PhaseItemRepeated", Op::Write, 46, {0x0101}, kIllegalDataValue},
    {"PhaseItemSeven", Op::Write, 46, {0x0702}, kIllegalDataValue},
    {"PhaseItemZeroInBlock", Op::Write, 40, MotorBlockWith(8, 0x0500), kIllegalDataValue},
    {"PhaseItemsSwappedInOneRegister", Op::Write, 46, {0x0102}, 0},
    {"WholePhaseSequence", Op::Write, 46, {0x0603, 0x0205, 0x0401}, 0},
    {"RunTargetAnyValue", Op::Write, 33, {0xFFFF, 0x0000}, 0},
};

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, RegisterAccess, testing::ValuesIn(kAccessCases),
                         [](const testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

// ---- The motor and the live status, on a simulated clock ----------------------------------------

// The speed loop follows a ramp within a few RPM of it.
constexpr int kLoopLagRpm = 10;

// GoogleTest builds a new fixture for every test, so each one starts with factory registers, a
// fresh clock and no latched fault.
class Motor : public testing::Test {
protected:
    explicit Motor(DriverEnvironment environment = {}) : model(DriverIdentity{}, environment) {}

    // A failed ASSERT leaves only this helper, not the calling test, which runs on after the
    // failure is recorded. The register number in the message tells which write was refused.
    void Write(int first, std::initializer_list<uint16_t> values) {
        const std::vector<uint16_t> words(values);
        ASSERT_EQ(model.Write(first, words.data(), static_cast<int>(words.size())), 0) << "register " << first;
    }
    // Sends the signed target as two's complement, high word first, in a single request, so the
    // model never sees half a target: -1000 is 0xFFFFFC18 and goes out as 0xFFFF, 0xFC18.
    void Run(int32_t target) {
        const auto bits = static_cast<uint32_t>(target);
        Write(reg::kRunTargetHigh, {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)});
    }
    // Kind 0 is the normal stop, 1 the emergency stop and 2 the free stop; 3 and above are
    // refused.
    void Stop(uint16_t kind) { Write(reg::kStopCommand, {kind}); }
    int32_t Speed() const {
        const auto& r = model.Registers();
        // The high word is widened to unsigned before the shift, because a 16-bit value would be
        // promoted to signed int and a negative speed would shift into its sign bit.
        return static_cast<int32_t>(uint32_t{r[reg::kSpeedHigh]} << 16 | r[reg::kSpeedLow]);
    }
    uint16_t Status(uint16_t address) const { return model.Registers()[address]; }

    DriverModel model;
};

TEST_F(Motor, ClosedLoopRampsToTargetAtItsAcceleration) {
    Write(reg::kAcceleration, {1000});
    Run(1500);
    model.Advance(0.5);
    EXPECT_NEAR(Speed(), 500, kLoopLagRpm);
    EXPECT_EQ(Status(reg::kControlMode), 24) << "sensored, closed loop, communication";
    // The ramp needs 1.5 s to reach 1500 RPM. With 2 s gone in total, half a second is left for
    // the loop to settle on the exact value.
    model.Advance(1.5);
    EXPECT_EQ(Speed(), 1500);
}

TEST_F(Motor, TargetIsLimitedToMaximumAndMinimumSpeed) {
    // A target out of range is accepted and then limited, not answered with an exception; Write
    // would fail the test otherwise.
    Run(5000);
    model.Advance(10);
    EXPECT_EQ(Speed(), 3000);
    Run(10);
    model.Advance(10);
    EXPECT_EQ(Speed(), 100);
}

TEST_F(Motor, NegativeTargetReversesThroughRest) {
    Write(reg::kAcceleration, {1000});
    Write(reg::kDeceleration, {500});
    Run(1000);
    model.Advance(2);
    Run(-1000);
    model.Advance(1);
    EXPECT_NEAR(Speed(), 500, kLoopLagRpm) << "braking at the deceleration first";
    // From about 500 RPM it takes one more second to rest at 500 RPM/s, then one second up to
    // -1000 at 1000 RPM/s, which leaves a second to settle.
    model.Advance(3);
    EXPECT_EQ(Speed(), -1000);
    EXPECT_EQ(Status(reg::kDirectionLevel), 1);
}

TEST_F(Motor, OpenLoopFollowsPwmAtOpenLoopRates) {
    // A proportional gain of zero selects open loop. The mode is checked with no Advance in
    // between, so the write itself has to update the status register.
    Write(reg::kKpHigh, {0, 0});
    EXPECT_EQ(Status(reg::kControlMode), 16) << "sensored, open loop";
    Write(reg::kOpenLoopAcceleration, {20});  // 20 %/s of 3000 RPM
    Run(500);                                 // half of full PWM
    model.Advance(1);
    // 20 % of 3000 RPM is 600 RPM/s. The end speed of 1500 is half of 3000 and is reached after
    // 2.5 s.
    EXPECT_NEAR(Speed(), 600, 1);
    model.Advance(5);
    EXPECT_EQ(Speed(), 1500);
}

TEST_F(Motor, UnlearnedDriverRunsSensorless) {
    Write(reg::kStudyStatus, {0});
    EXPECT_EQ(Status(reg::kControlMode), 8);
}

TEST_F(Motor, NormalStopDeceleratesAndHoldsLockCurrent) {
    Write(reg::kDeceleration, {500});
    Run(1500);
    model.Advance(3);
    Stop(0);
    model.Advance(1);
    EXPECT_NEAR(Speed(), 1000, kLoopLagRpm);
    model.Advance(3);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(Status(reg::kCurrent), 100) << "lock current R57";
}

TEST_F(Motor, EmergencyStopEndsWithinAFewHundredMilliseconds) {
    // At 10 RPM/s a normal stop from 3000 RPM would take 300 s, so standing still this soon proves
    // that the emergency stop ignores the deceleration register.
    Write(reg::kDeceleration, {10});
    Run(3000);
    model.Advance(5);
    Stop(1);
    model.Advance(kEmergencyStopSeconds + 0.01);
    EXPECT_EQ(Speed(), 0);
}

TEST_F(Motor, FreeStopCoastsWithoutCurrent) {
    Run(1500);
    model.Advance(3);
    Stop(2);
    model.Advance(0.5);
    // The coasting speed is only bounded, not pinned to a number; the zero current is what tells a
    // free stop from braking.
    EXPECT_GT(Speed(), 0);
    EXPECT_LT(Speed(), 1500);
    EXPECT_EQ(Status(reg::kCurrent), 0);
    model.Advance(30);
    EXPECT_EQ(Speed(), 0);
}

TEST_F(Motor, CurrentAndLoadFollowAccelerationAndSpeed) {
    Run(3000);
    // At the factory ramp of 1000 RPM/s the motor is still speeding up after 0.5 s and has reached
    // 3000 RPM well before the second reading at 5.5 s.
    model.Advance(0.5);
    const uint16_t accelerating = Status(reg::kCurrent);
    model.Advance(5);
    const uint16_t cruising = Status(reg::kCurrent);
    EXPECT_GT(accelerating, cruising);
    EXPECT_GT(cruising, 0);
    EXPECT_NEAR(Status(reg::kLoadRate), cruising, 1) << "0.1 % of the rated 10.00 A is 0.01 A";
}

TEST_F(Motor, TemperatureRisesWithCurrentAndFallsAtRest) {
    Run(3000);
    model.Advance(60);
    const double warm = model.TemperatureCelsius();
    EXPECT_GT(warm, 30.0);
    Stop(2);
    model.Advance(120);
    EXPECT_LT(model.TemperatureCelsius(), warm);
}

TEST_F(Motor, PhaseLearningRunsThenStoresASequence) {
    // Changing a parameter may raise the changed flag, so it is taken and dropped right after this
    // write. Otherwise the check at the end could pass without learning having stored anything.
    Write(reg::kStudyStatus, {0});
    (void)model.TakeParametersChanged();
    Write(reg::kPhaseLearning, {1});
    model.Advance(1);
    EXPECT_EQ(Status(reg::kControlMode), 7);
    EXPECT_GT(Speed(), 0);
    model.Advance(kLearningSeconds);
    EXPECT_EQ(Status(reg::kStudyStatus), 1);
    for (const auto& item : kLearnedPhaseSequence) EXPECT_EQ(Status(item.address), item.value);
    EXPECT_TRUE(IsPhasePermutation(model.Registers()));
    EXPECT_NE(Status(reg::kControlMode), 7);
    EXPECT_TRUE(model.TakeParametersChanged());
}

TEST_F(Motor, StopLearningLeavesTheSequenceAlone) {
    Write(reg::kStudyStatus, {0});
    const RegisterFile before = model.Registers();
    Write(reg::kPhaseLearning, {1});
    model.Advance(1);
    Write(reg::kPhaseLearning, {0});
    // Runs past the point where learning would have finished, to show that the cancelled run does
    // not complete later.
    model.Advance(kLearningSeconds + 5);
    EXPECT_EQ(Status(reg::kStudyStatus), 0);
    EXPECT_EQ(Status(reg::kPhase12), before[reg::kPhase12]);
    EXPECT_EQ(Speed(), 0);
}

// ---- The speed loop -------------------------------------------------------------------------------

// A step to 1000 RPM at the factory ramp of 1000 RPM/s with the given gains, recorded tick by tick.
struct LoopCase {
    const char* name;
    double kp, ki;
    // Empty braces mean the nominal shaft. In the cases below the first number is the inertia, the
    // third the load and the fourth the measurement noise.
    Mechanics mechanics;
    uint16_t acceleration;
    // A plain function pointer, so the lambdas in the table must not capture anything; all they
    // judge is the recorded samples.
    void (*check)(const std::vector<TruthSample>& truth);
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

// Highest true speed in the half-open window from 'from' up to but not including 'to'. A window
// without samples gives -1e9, so it has to lie within the recording.
double Peak(const std::vector<TruthSample>& truth, double from, double to) {
    double peak = -1e9;
    for (const auto& s : truth)
        if (s.seconds >= from && s.seconds < to) peak = std::max(peak, s.speedRpm);
    return peak;
}

double Trough(const std::vector<TruthSample>& truth, double from, double to) {
    double trough = 1e9;
    for (const auto& s : truth)
        if (s.seconds >= from && s.seconds < to) trough = std::min(trough, s.speedRpm);
    return trough;
}

// Takes the first sample at or after the given time, which relies on the samples being in time
// order. Past the end it falls back to the last sample.
double SpeedAt(const std::vector<TruthSample>& truth, double seconds) {
    for (const auto& s : truth)
        if (s.seconds >= seconds) return s.speedRpm;
    return truth.empty() ? 0.0 : truth.back().speedRpm;
}

// Converts a gain to fixed point with 15 fractional bits, high word first, cutting off the
// remainder: 1.0 becomes 0x0000, 0x8000 and 0.1 becomes 3276, or 0x0000, 0x0CCC. The gain must not
// be negative, as it is converted to unsigned.
std::array<uint16_t, 2> Q15(double gain) {
    const auto raw = static_cast<uint32_t>(gain * 32768.0);
    return {static_cast<uint16_t>(raw >> 16), static_cast<uint16_t>(raw & 0xFFFF)};
}

class SpeedLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(SpeedLoop, StepResponse) {
    const LoopCase& c = GetParam();
    DriverModel model({}, {}, c.mechanics);
    const auto kp = Q15(c.kp), ki = Q15(c.ki);
    // All three gains go in as one block of six registers; the third is kept at zero.
    const uint16_t gains[] = {kp[0], kp[1], ki[0], ki[1], 0, 0};
    ASSERT_EQ(model.Write(reg::kKpHigh, gains, 6), 0);
    ASSERT_EQ(model.Write(reg::kAcceleration, &c.acceleration, 1), 0);
    std::vector<TruthSample> truth;
    model.SetTruthSink([&truth](const TruthSample& s) { truth.push_back(s); });
    const double start = 0.0;
    const uint16_t target[] = {0, 1000};
    ASSERT_EQ(model.Write(reg::kRunTargetHigh, target, 2), 0);
    model.Advance(4.0);
    // Four seconds should give about 4000 samples. This must be an ASSERT, because the lines below
    // index into the vector and the case checks expect a full recording.
    ASSERT_GT(truth.size(), 3900u) << "a sample every millisecond";
    EXPECT_NEAR(truth[1].seconds - truth[0].seconds, 0.001, 1e-9);
    EXPECT_EQ(truth.back().targetRpm, 1000.0);
    EXPECT_GE(truth.front().seconds, start);
    c.check(truth);
}

const LoopCase kLoopCases[] = {
    {"FactoryGainsFollowTheRampAndSettle", 1.0, 0.1, {}, 1000,
     [](const std::vector<TruthSample>& t) {
         EXPECT_NEAR(SpeedAt(t, 0.5), 500, kLoopLagRpm) << "on the ramp";
         EXPECT_LT(Peak(t, 0, 4), 1005) << "hardly any overshoot";
         EXPECT_NEAR(Trough(t, 1.5, 4), 1000, 1);
         EXPECT_NEAR(Peak(t, 1.5, 4), 1000, 1);
     }},
    {"TenTimesTooHighOscillates", 10.0, 1.0, {}, 1000,
     [](const std::vector<TruthSample>& t) {
         // The ramp ends after one second, so a swing of more than 20 RPM in the last second is
         // sustained oscillation and not the tail of the step.
         EXPECT_GT(Peak(t, 3, 4) - Trough(t, 3, 4), 20) << "still swinging three seconds on";
     }},
    // The ramp's own torque is fed forward; friction and load are left to the loop.
    {"TenTimesTooLowCreepsUnderLoad", 0.1, 0.01, {0.006, 0.0016, 0.3, 0.0}, 1000,
     [](const std::vector<TruthSample>& t) {
         EXPECT_LT(SpeedAt(t, 0.1), 70) << "far behind the ramp's 100";
         EXPECT_LT(SpeedAt(t, 1.1), 995) << "still short of the target after the ramp";
     }},
    {"FactoryGainsUnderLoadKeepUp", 1.0, 0.1, {0.006, 0.0016, 0.3, 0.0}, 1000,
     [](const std::vector<TruthSample>& t) {
         EXPECT_GT(SpeedAt(t, 0.1), 90);
         EXPECT_NEAR(SpeedAt(t, 1.1), 1000, 2);
     }},
    {"LoadIsCarriedWithoutLastingError", 1.0, 0.1, {0.006, 0.0016, 0.5, 0.0}, 1000,
     [](const std::vector<TruthSample>& t) { EXPECT_NEAR(Trough(t, 2, 4), 1000, 1); }},
    {"TooSteepARampIsLimitedByTheCurrent", 1.0, 0.1, {}, 20000,
     [](const std::vector<TruthSample>& t) {
         // 15 A: at most 0.1 * 15 / 0.006 rad/s² (about 2400 RPM/s).
         EXPECT_LT(SpeedAt(t, 0.1), 250);
         // The requested ramp would reach 1000 RPM in 0.05 s, but the current limit stretches that
         // to over 0.4 s. The late window shows that the time spent at the limit leaves no lasting
         // error.
         EXPECT_NEAR(Trough(t, 3, 4), 1000, 1);
     }},
    {"NoisyMeasurementStillSettles", 1.0, 0.1, {0.006, 0.0016, 0.0, 5.0}, 1000,
     [](const std::vector<TruthSample>& t) {
         // The tolerance is wider than in the other cases because the loop reacts to the noise and
         // so moves the real shaft a little.
         EXPECT_NEAR(Trough(t, 2, 4), 1000, 10);
         EXPECT_NEAR(Peak(t, 2, 4), 1000, 10);
     }},
};
INSTANTIATE_TEST_SUITE_P(Table, SpeedLoop, testing::ValuesIn(kLoopCases),
                         [](const testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// A normal stop brakes the shaft to rest and holds it there, whatever the inertia: a light shaft
// braked hard must not swing through rest the other way.
TEST(NormalStop, BringsTheShaftToRestNeverThroughIt) {
    const struct {
        const char* name;
        Mechanics mechanics;
        // The fastest ramp, 65535 RPM/s, asks for rest from 1000 RPM within about 15 ms, the
        // hardest case for a shaft with a tenth of the nominal inertia.
        uint16_t deceleration;
    } cases[] = {
        {"nominal", {}, 1000},
        {"light", {0.0006, 0.0016, 0.0, 0.0}, 1000},
        {"light, fastest ramp", {0.0006, 0.0016, 0.0, 0.0}, 0xFFFF},
        {"heavy", {0.06, 0.0016, 0.0, 0.0}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverModel model({}, {}, c.mechanics);
        ASSERT_EQ(model.Write(reg::kDeceleration, &c.deceleration, 1), 0);
        const uint16_t target[] = {0, 1000};
        ASSERT_EQ(model.Write(reg::kRunTargetHigh, target, 2), 0);
        model.Advance(4.0);
        // Recording starts only after the run-up, so the samples show the braking alone. The
        // lowest of them reveals a brief swing backwards that the final speed registers would
        // hide.
        std::vector<TruthSample> truth;
        model.SetTruthSink([&truth](const TruthSample& s) { truth.push_back(s); });
        const uint16_t normalStop = 0;
        ASSERT_EQ(model.Write(reg::kStopCommand, &normalStop, 1), 0);
        model.Advance(20.0);
        ASSERT_FALSE(truth.empty());
        EXPECT_GE(Trough(truth, 0, 20), 0.0) << "through rest the other way";
        const auto& r = model.Registers();
        EXPECT_EQ(r[reg::kSpeedHigh], 0);
        EXPECT_EQ(r[reg::kSpeedLow], 0) << "at rest";
    }
}

TEST_F(Motor, CurrentStaysWithinTheLoopsLimit) {
    Write(reg::kKpHigh, {Q15(10.0)[0], Q15(10.0)[1], 0, 0, 0, 0});
    Run(3000);
    // Looks every 5 ms over 2 s, while the ramp to 3000 RPM is still running and the high gain
    // pushes the current hardest.
    for (int i = 0; i < 400; ++i) {
        model.Advance(0.005);
        ASSERT_LE(Status(reg::kCurrent), 1500) << "150 % of the rated 10.00 A";
    }
}

TEST_F(Motor, NoisyMeasurementShowsInTheLiveSpeedButNotInTheTruth) {
    DriverModel noisy({}, {}, Mechanics{0.006, 0.0016, 0.0, 20.0});
    std::vector<TruthSample> truth;
    noisy.SetTruthSink([&truth](const TruthSample& s) { truth.push_back(s); });
    const uint16_t target[] = {0, 1000};
    ASSERT_EQ(noisy.Write(reg::kRunTargetHigh, target, 2), 0);
    noisy.Advance(3.0);
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        // Each step of 1 ms adds a truth sample, so the last one belongs to the same moment as the
        // registers read next.
        noisy.Advance(0.001);
        const auto& r = noisy.Registers();
        const auto shown = static_cast<int32_t>(uint32_t{r[reg::kSpeedHigh]} << 16 | r[reg::kSpeedLow]);
        // Counts the ticks where the shown speed is more than 2 RPM off the rounded truth. Noise
        // can be small on a single tick, so more than 5 of 20 is enough.
        differing += std::abs(shown - std::lround(truth.back().speedRpm)) > 2;
    }
    EXPECT_GT(differing, 5);
}

// ---- Faults --------------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    // Supply voltage, temperature and whether the shaft is blocked, in that order.
    DriverEnvironment environment;
    std::vector<RegisterValue> settings;
    double runSeconds;
    uint16_t expected;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, TripStopsTheMotorAndLatches) {
    const FaultCase& c = GetParam();
    DriverModel model({}, c.environment);
    for (const auto& setting : c.settings) ASSERT_EQ(model.Write(setting.address, &setting.value, 1), 0);
    const uint16_t target[] = {0, 1500};
    ASSERT_EQ(model.Write(reg::kRunTargetHigh, target, 2), 0);
    model.Advance(c.runSeconds);
    EXPECT_EQ(model.Registers()[reg::kFault], c.expected);
    model.Advance(60);
    EXPECT_EQ(model.SpeedRpm(), 0.0);
    EXPECT_EQ(model.Registers()[reg::kFault], c.expected) << "latched";
    // No stop command has been given since the trip, so this run command is accepted as a register
    // write but must not move the motor.
    ASSERT_EQ(model.Write(reg::kRunTargetHigh, target, 2), 0);
    model.Advance(1);
    EXPECT_EQ(model.SpeedRpm(), 0.0) << "no start while a fault is latched";
}

// Each run lasts just long enough for its trip: a stall time of 500 ms is checked after 0.6 s, 300
// ms after 0.4 s. An acceleration of 0 stalls a free shaft too, since it never gets moving, while
// the temperature case starts at 84 and needs 30 s of running to heat up.
const FaultCase kFaultCases[] = {
    {"StallAfterStallTime", {24.0, 25.0, true}, {{reg::kStallTime, 500}}, 0.6, fault::kStall},
    {"StallWithoutAcceleration", {}, {{reg::kAcceleration, 0}, {reg::kStallTime, 300}}, 0.4, fault::kStall},
    {"OverVoltage", {}, {{reg::kMaxVoltage, 20}}, 0.1, fault::kOverVoltage},
    {"UnderVoltage", {10.0, 25.0, false}, {}, 0.1, fault::kUnderVoltage},
    {"OverTemperature", {24.0, 84.0, false}, {}, 30, fault::kOverTemperature},
    {"OverCurrent", {}, {{reg::kShutdownCurrent, 300}}, 0.1, fault::kBusOverCurrent},
};

INSTANTIATE_TEST_SUITE_P(Table, Faults, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(Motor, StallWaitsForTheStallTime) {
    Write(reg::kAcceleration, {0});
    Write(reg::kStallTime, {1000});
    Run(1500);
    // Stops 0.1 s short of the stall time, the counterpart to the stall cases in the table.
    model.Advance(0.9);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
}

TEST_F(Motor, VoltageAlarmOffRaisesNoFault) {
    Write(reg::kVoltageDetect, {0});
    // The same limit trips the over-voltage case, so only the switched-off detection can keep the
    // fault away here.
    Write(reg::kMaxVoltage, {20});
    model.Advance(1);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
}

TEST_F(Motor, StopCommandClearsAFaultOnlyOnceItsCauseIsGone) {
    Write(reg::kMaxVoltage, {20});
    model.Advance(0.1);
    ASSERT_EQ(Status(reg::kFault), fault::kOverVoltage);
    // The supply is still above the limit of 20, so this stop must not clear the fault. Raising
    // the limit to 60 removes the cause, and the second stop then clears it at once, without an
    // Advance.
    Stop(0);
    EXPECT_EQ(Status(reg::kFault), fault::kOverVoltage);
    Write(reg::kMaxVoltage, {60});
    Stop(0);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
    Run(1000);
    model.Advance(1);
    EXPECT_GT(Speed(), 0);
}

// ---- The RS-485 link-loss stop (R80) -------------------------------------------------------------

struct LinkLossCase {
    const char* name;
    uint16_t stopSeconds;        // R80
    bool learning;               // phase learning instead of a run command
    double requestEverySeconds;  // 0: no request after the start
    double runSeconds;
    bool fires;
};

// Motor already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class LinkLoss : public Motor, public testing::WithParamInterface<LinkLossCase> {};

TEST_P(LinkLoss, BrakesWithTheNormalStopOnlyAfterR80SecondsOfSilence) {
    const LinkLossCase& c = GetParam();
    Write(reg::kCommStopTime, {c.stopSeconds});
    Write(reg::kDeceleration, {500});
    model.NoteRequest();
    c.learning ? Write(reg::kPhaseLearning, {1}) : Run(1500);
    for (double t = 0; t < c.runSeconds;) {
        // The last step is cut to end exactly at runSeconds. With no requests the whole time is
        // one step, and the NoteRequest after it comes too late to prevent a trip.
        const double step = c.requestEverySeconds > 0 ? std::min(c.requestEverySeconds, c.runSeconds - t) : c.runSeconds;
        model.Advance(step);
        t += step;
        model.NoteRequest();
    }
    EXPECT_EQ(Status(reg::kFault), c.fires ? fault::kRs485LinkLost : fault::kNone);
    if (!c.fires) return;
    // Braking from at most 1500 RPM at 500 RPM/s takes 3 s, so 10 s surely ends at rest.
    model.Advance(10);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(Status(reg::kCurrent), 100) << "held by the lock current R57";
    // A fresh request ends the silence first, so the motor staying still is due to the latched
    // fault and not to a new link loss.
    model.NoteRequest();
    Run(1500);
    model.Advance(0.5);
    EXPECT_EQ(Speed(), 0) << "latched until a stop command";
    model.NoteRequest();
    Stop(0);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
    model.NoteRequest();
    Run(1500);
    model.Advance(0.5);
    EXPECT_GT(Speed(), 0);
}

// The 1.99 s and 2.0 s cases pin the limit: the stop fires once the silence reaches R80, not only
// beyond it. Requests every 1.2 s against an R80 of 1 s trip in the first gap, and the later ones
// do not undo it.
const LinkLossCase kLinkLossCases[] = {
    {"OffAtFactoryValue", 0, false, 0, 20, false},
    {"SilentJustUnderR80", 2, false, 0, 1.99, false},
    {"SilentForR80", 2, false, 0, 2.0, true},
    {"SilentForLonger", 2, false, 0, 3, true},
    {"KeptAliveByRequests", 1, false, 0.9, 10, false},
    {"RequestsTooSeldom", 1, false, 1.2, 10, true},
    {"PhaseLearningToo", 1, true, 0, 1.5, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkLoss, testing::ValuesIn(kLinkLossCases),
                         [](const testing::TestParamInfo<LinkLossCase>& info) { return info.param.name; });

TEST_F(Motor, LinkLossBrakesAtTheDeceleration) {
    Write(reg::kCommStopTime, {1});
    Write(reg::kDeceleration, {500});
    model.NoteRequest();
    Run(1000);
    model.Advance(1.0);
    ASSERT_EQ(Status(reg::kFault), fault::kRs485LinkLost);
    // Taken after the trip, so the drop over the next 0.2 s is pure braking: 500 RPM/s times 0.2 s
    // is 100 RPM.
    const int32_t braking = Speed();
    model.Advance(0.2);
    EXPECT_NEAR(braking - Speed(), 100, kLoopLagRpm) << "the normal stop at R52, not a free or emergency stop";
}

TEST_F(Motor, LinkLossLeavesAMotorAtRestAlone) {
    Write(reg::kCommStopTime, {1});
    model.Advance(5);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
    // A silence before the run command counts for nothing: the command itself is a request.
    model.NoteRequest();
    Run(1000);
    model.Advance(0.5);
    EXPECT_EQ(Status(reg::kFault), fault::kNone);
    EXPECT_GT(Speed(), 0);
}

// ---- Stored parameters ---------------------------------------------------------------------------

TEST(DriverModelParameters, LoadTakesAGoodSetAndRefusesABadOneWhole) {
    DriverModel model({}, {});
    // An empty string means the set was taken; anything else is a refusal.
    EXPECT_EQ(model.LoadParameters({{40, 1234}, {85, 9}}), "");
    EXPECT_EQ(model.Registers()[40], 1234);
    const RegisterFile before = model.Registers();
    // Register 40 is valid in each bad set and comes first, so a loader that stored values while
    // checking them would leave 999 behind. The bad partners are a value out of range, a register
    // that is not a parameter and a repeated phase item.
    EXPECT_NE(model.LoadParameters({{40, 999}, {reg::kPolePairs, 0}}), "");
    EXPECT_NE(model.LoadParameters({{40, 999}, {reg::kFault, 3}}), "");
    EXPECT_NE(model.LoadParameters({{40, 999}, {reg::kPhase12, 0x0101}}), "");
    EXPECT_EQ(model.Registers(), before);
}

TEST(DriverModelParameters, PersistentValuesCoverTheParameterBlocksOnly) {
    DriverModel model({}, {});
    const auto values = model.PersistentValues();
    // One term per persistent block, 43 values in all; the 18 are the motor block, registers 40 to
    // 57. A register added to such a block changes this sum.
    EXPECT_EQ(values.size(), 18u + 9 + 6 + 4 + 6);
    for (const auto& item : values) EXPECT_TRUE(BlockOf(item.address)->persistent) << item.address;
}

}  // namespace
}  // namespace veltro9::sim
