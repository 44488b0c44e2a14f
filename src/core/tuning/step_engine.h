#pragma once
// One step test, the same for the command line (blocking reads) and the window (one reply at a
// time): to the start speed first when one is given, then the run command to the target and the
// speed sampled for the capture, then the stop and the coast to rest. The engine is fed the time
// and each reading and says what goes out next; the caller owns the line and the clock.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "gain_suggestion.h"
#include "step_figures.h"
#include "step_line.h"

namespace veltro9::tuning {

struct StepPlan {
    double toRpm = 0.0;
    std::optional<double> fromRpm;  // none: the step starts from rest
    double captureSeconds = 0.0;    // 0: the ramp's time and kSettleExtraSeconds
    double accelerationRpmPerS = 0.0;  // R51
    double decelerationRpmPerS = 0.0;  // R52
    bool stopOnOscillation = false;    // a step that keeps swinging is stopped at once
    double approachRpmPerS = 0.0;      // the ramp to the start speed when it differs (0: R51)
    double currentLimitAmps = 0.0;     // the speed loop's current limit; 0: the current is not read
};

inline constexpr double kSettleExtraSeconds = 2.0;  // captured beyond the ramp by default
inline constexpr double kLongestCaptureSeconds = 60.0;
inline constexpr double kSteadyForSeconds = 0.3;       // a speed is reached when held this long
inline constexpr double kApproachExtraSeconds = 5.0;   // reaching a speed may take this beyond its ramp
inline constexpr double kStillComingSeconds = 2.0;     // beyond that, a speed still nearing its aim is waited for
inline constexpr double kLookEverySeconds = 0.25;      // how often a step looks for oscillation
inline constexpr double kLeastOscillationLook = 0.5;   // of samples after the ramp before it judges

enum class StepEnding {
    Measured,       // captured, stopped, at rest, with figures
    Oscillating,    // stopped early: the speed kept swinging
    TooFewSamples,  // captured, but too few readings for figures
    NotAtStart,     // the start speed was not reached; in a tuning (stopOnOscillation) the way there is the
                    // step, with figures, otherwise nothing was captured
    NotAtRest,      // the motor did not come to rest after the stop
};

// The run record: what the step was, what came of it.
struct StepRun {
    Gains gains;
    double fromRpm = 0.0;
    double toRpm = 0.0;
    double rampRpmPerSecond = 0.0;
    std::vector<SpeedSample> samples;  // from the driver taking the run command on
    std::vector<CurrentSample> currents;  // read beside some of the samples, on their clock
    StepFigures figures;
    Oscillation oscillation;
    StepEnding ending = StepEnding::Measured;
    std::optional<SampleShortfall> shortfall;
    double noiseRpm = 0.0;    // the speed's noise held at the start speed, before the step
    double lastRpm = 0.0;     // the last speed read
    double endingRpm = 0.0;   // the speed read when the step was given up or stopped early
};

class StepEngine {
public:
    enum class Order { Read, RunToStart, RunToTarget, Stop, Done };

    StepEngine(const StepPlan& plan, const Gains& gains);

    // `now` on the caller's clock; the orders' times are when the driver took the request.
    Order Begin();
    Order CommandTaken(double now);
    Order Reading(double takenAt, double rpm, std::optional<double> amps = std::nullopt);
    // Whether the next reading is to bring the current (R8) too: every kCurrentEverySamples-th of
    // a capture, when the plan knows the limit.
    bool ReadsCurrent() const;

    // The figures from what was captured; at Done by itself, or by a caller that ends the step
    // early (a stop signal).
    void Conclude();
    const StepRun& Run() const { return run_; }
    double CaptureSeconds() const;
    // From when the oscillation check looks at the samples, after the ramp.
    double CalmFrom() const;

private:
    enum class Phase { Idle, Approach, Capture, Coast, Done };
    Order Wait(double now, double rpm, double aim, double change, StepEnding failing);
    bool SwingsSince(double since) const;
    // The way from rest to the start speed taken as the step (a tuning learns from it).
    void ApproachAsStep(StepEnding ending, double rpm);
    double ApproachRate() const;

    StepPlan plan_;
    StepRun run_;
    Phase phase_ = Phase::Idle;
    Order pending_ = Order::Read;  // the command that went out and awaits CommandTaken
    double commandAt_ = 0.0;       // when the driver took the last command
    double steadySince_ = 0.0;
    double nearerSince_ = 0.0;
    double nearest_ = 0.0;
    double nextLook_ = 0.0;
    std::optional<double> smoothed_;  // the speed with its noise smoothed, for whether it holds
    double smoothedAt_ = 0.0;
    double noiseSquare_ = 0.0;  // the readings' spread around it, squared
    // The readings' short-term spread while the speed holds (the mean of their squared second
    // differences over 6): the noise itself, which neither the lag behind the ramp just before nor a
    // slow wander or swing of the speed moves.
    struct Spread {
        size_t n = 0;
        double sum = 0.0;
        void Add(double square) { sum += square, ++n; }
        double Deviation() const { return n ? std::sqrt(sum / double(n)) : 0.0; }
    } held_;
    std::vector<double> lastTwo_;  // the last two readings, for their second difference
    bool failed_ = false;
    size_t readings_ = 0;  // of the capture
};

// Sustained oscillation over the last kOscillationWindowSeconds of the samples (from calmFrom on):
// a look costs the same however long the capture has run.
inline constexpr double kOscillationWindowSeconds = 2.0;
Oscillation RecentOscillation(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm, double calmFrom);

// The run record as CSV, one row a sample (its figures go to JSON by NamedFigures).
inline constexpr const char kStepCsvHeader[] = "run,kp,ki,kd,time_s,target_rpm,speed_rpm\n";
std::string StepCsvRows(const StepRun& run, int number);

}  // namespace veltro9::tuning
