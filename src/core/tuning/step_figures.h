#pragma once
// The figures of a speed step measured from sampled speeds: rise time 10-90 %, overshoot,
// settling time into a 2 % band and the steady-state error, each with how far the sampling
// leaves it uncertain. No Qt: the window, the command line and the benchmarks share it.

#include <optional>
#include <vector>

namespace veltro9::tuning {

struct SpeedSample {
    double seconds;  // since the run command went out
    double rpm;
};

// A figure and its uncertainty (±): a time is known to the gap between the samples around it.
struct Figure {
    double value = 0.0;
    double uncertainty = 0.0;
};

// The current while the speed rose, and whether its limit set the response: then the rise, the
// overshoot and the settling are what the limit allows, not what the gains make of it.
struct CurrentSample {
    double seconds;
    double amps;
};
struct CurrentLimitFigure {
    double limitAmps = 0.0;
    double peakAmps = 0.0;
    double shareAtLimit = 0.0;  // of the current readings up to the 90 % crossing
    bool setsResponse = false;
    // At the limit for most of the rise, yet the plant identified with the limit shows the gains
    // shaped what followed (LimitSetsFigures): then setsResponse is cleared and this said instead.
    bool reachedButGainsShaped = false;
    // Set by the limit, but the gains are the advice for the plant identified with the limit and
    // were calm on it: setsResponse is cleared and this said instead.
    bool setButAdviceCalm = false;
};

struct StepFigures {
    std::optional<Figure> riseTime;      // s; absent when the response never reached 90 %
    Figure overshootPct;                 // of the step, 0 when the speed never passed the target
    // How far the speed's noise lifts the filtered response's highest point on average; taken off
    // the overshoot when the noise was measured before the step (a noisy speed that never passed
    // its target then reads 0, not its noise).
    double overshootNoiseBiasPct = 0.0;
    bool overshootBiasTakenOff = false;  // only for noise measured before the step
    double noiseRpm = 0.0;               // the deviation the figures allow for
    std::optional<Figure> settlingTime;  // s; absent when the speed did not stay within the band
    Figure steadyStateErrorRpm;          // target minus the final mean speed
    double settlingBand = 0.02;          // share of the step: 2 %, or wider for the speed's noise
    double sampleRateHz = 0.0;           // mean over the capture
    double largestGapSeconds = 0.0;
    std::optional<CurrentLimitFigure> currentLimit;  // none when the current was not read
};

// The figures under the names the command line's and the window's JSON both give them, each
// beside its uncertainty; a figure that could not be measured has no value.
struct NamedFigure {
    const char* name;
    std::optional<double> value;
};
std::vector<NamedFigure> NamedFigures(const StepFigures& figures);

inline constexpr double kSettlingBand = 0.02;
inline constexpr double kSpeedResolutionRpm = 1.0;  // the driver reports whole RPM

// A reading taken up to this long beyond what the line needs: when the driver took its speed is
// known only to within that much.
inline constexpr double kRoundTripSlackSeconds = 0.002;

// samples in time order; fromRpm the speed before the step, toRpm its target. Fewer than 3
// samples or a step of zero gives figures without times.
// noiseRpm, the speed's noise measured before the step, widens the settling band to three of its
// deviations where that is more than 2 % of the step: a noisy speed settles too. The overshoot is
// the highest point of the response filtered by a short local quadratic (which keeps a real peak's
// height), less the height the filtered noise alone reaches.
StepFigures MeasureStep(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm, double noiseRpm = 0.0);

// A reading this close to the limit is at it (the driver's own rounding and its current loop's ripple).
inline constexpr double kAtLimitShare = 0.97;
// The limit sets the response when the current sat at it for most of the way to 90 %.
inline constexpr double kLimitSetsShare = 0.5;

// The current readings of a capture judged against the limit, up to the 90 % crossing of `figures`
// (the whole capture when the speed never got there) and the first reading after it.
CurrentLimitFigure JudgeCurrentLimit(const std::vector<CurrentSample>& currents, double limitAmps,
                                     const std::vector<SpeedSample>& samples, double fromRpm, double toRpm);

// When the speed entered a band of the given share of the step for good, interpolated between
// the samples around it: for a noise-free response (the simulator's truth) judged in the band
// that the figures of a measured one were given.
std::optional<double> SettlingTimeWithin(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm,
                                         double band);

// The times widened by that slack: the rise time is the difference of two such times, the
// settling time counts from the run command's.
void WidenForTiming(StepFigures& figures);

// Sustained oscillation in the samples from fromSeconds on: swings wider than the settling band
// that repeat (noise does not) and do not die away.
struct Oscillation {
    bool sustained = false;
    double peakToPeakRpm = 0.0;
    double frequencyHz = 0.0;
};
Oscillation DetectOscillation(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm,
                              double fromSeconds);

}  // namespace veltro9::tuning
