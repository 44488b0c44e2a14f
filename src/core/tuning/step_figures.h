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

struct StepFigures {
    std::optional<Figure> riseTime;      // s; absent when the response never reached 90 %
    Figure overshootPct;                 // of the step, 0 when the speed never passed the target
    std::optional<Figure> settlingTime;  // s; absent when the speed did not stay within the band
    Figure steadyStateErrorRpm;          // target minus the final mean speed
    double settlingBand = 0.02;          // share of the step: 2 %, or wider for the speed's noise
    double sampleRateHz = 0.0;           // mean over the capture
    double largestGapSeconds = 0.0;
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
// deviations where that is more than 2 % of the step: a noisy speed settles too.
StepFigures MeasureStep(const std::vector<SpeedSample>& samples, double fromRpm, double toRpm, double noiseRpm = 0.0);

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
