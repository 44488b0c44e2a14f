#pragma once
// The rules of an automatic tuning, the same for the command line and the window: up to
// kMostTuningSteps steps, each with the gains the one before advises, ending when a step meets
// the style with gains near the advice for the plant it shows (a step that meets it far from
// there tries the advice, and is kept if that does not meet it); a step that keeps swinging has the
// last met or calm gains (or those from before) written back at once. The caller runs the steps
// and writes the gains; this decides which.

#include <optional>

#include "gain_suggestion.h"

namespace veltro9::tuning {

inline constexpr int kMostTuningSteps = 6;

class TuningSession {
public:
    // outputLimit: the law's current limit (LawLimit) when the driver's currents are known.
    TuningSession(const Gains& before, Style style, std::optional<double> outputLimit = std::nullopt)
        : before_(before), current_(before), style_(style), outputLimit_(outputLimit) {}

    // What follows a step with Current() gains.
    struct Next {
        std::optional<Gains> writeBack;  // the step kept swinging: these go back at once
        std::optional<Gains> step;       // the next step's gains, written before it; none: the session ends
        std::optional<double> captureAtLeastSeconds;  // the step had not settled: the next is captured longer
        // The current limit set the step's response: it is not met; where the limit is known the
        // next gains come from the plant identified with it (step), otherwise none do, and a caller
        // that can make the step smaller may run the same gains again on a smaller one.
        bool currentLimited = false;
        // The current sat at the limit for most of the rise, but the gains shaped what followed:
        // the step counted as any other (the caller says so beside its figures).
        bool limitReachedGainsShaped = false;
        // The limit set the step, but its gains are the advice for the plant identified with the
        // limit and were calm and settled within the style on it: met on the plant's word.
        bool limitSetAdviceMet = false;
        // The step was calm and within the style by its value, but its figures' bounds were too wide
        // to tell (FiguresCanTell): no gains come from it; a caller that can make the step larger
        // may run the same gains again on a larger one.
        bool widerStep = false;
    };
    Next AfterStep(const StepRecord& step, const StepFigures& figures, const Oscillation& oscillation);
    // The step's current beside its figures as the rules judged it: a limit reached while the gains
    // shaped what followed, or set on the advice's calm gains, no longer says it set the response.
    static void MarkCurrentLimit(StepFigures& figures, const Next& next);

    // A caller that can run a larger step says so: a step too noisy to tell the style then asks for
    // one (widerStep); otherwise it counts as not met and the advice is tried.
    void CanWidenSteps(bool can) { canWiden_ = can; }

    const Gains& Before() const { return before_; }
    const Gains& Current() const { return current_; }
    int Steps() const { return steps_; }
    bool Met() const { return met_; }
    std::optional<Gains> Suggested() const { return suggested_; }
    // The advice from the step of the gains the session leaves (else from the last step).
    const std::optional<Advice>& Advised() const { return met_ ? metAdvice_ : advice_; }
    // What the driver is left with when the session ends now: the gains that met the style, else
    // the last calm ones, else those from before.
    Gains Outcome() const { return met_ ? *lastMet_ : lastCalm_.value_or(before_); }

private:
    Gains before_;
    Gains current_;
    Style style_;
    std::optional<double> outputLimit_;
    bool canWiden_ = false;
    int steps_ = 0;
    bool met_ = false;
    std::optional<Gains> lastCalm_;
    std::optional<Gains> lastMet_;
    std::optional<Gains> suggested_;
    std::optional<Advice> advice_, metAdvice_;
};

}  // namespace veltro9::tuning
