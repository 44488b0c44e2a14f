#include "tuning_session.h"

namespace veltro9::tuning {

namespace {
constexpr double kLongerCaptureFactor = 2.0;  // an unsettled step is captured this much longer next time
}

TuningSession::Next TuningSession::AfterStep(const StepRecord& step, const StepFigures& figures,
                                             const Oscillation& oscillation) {
    ++steps_;
    Next next;
    if (oscillation.sustained) {
        next.writeBack = lastCalm_.value_or(before_);
    } else {
        lastCalm_ = current_;
        // What the limit allowed says nothing about the gains: neither met nor a suggestion.
        if (figures.currentLimit && figures.currentLimit->setsResponse) {
            next.currentLimited = true;
            return next;
        }
        if (MeetsStyle(figures, oscillation, style_)) {
            met_ = true;
            return next;
        }
    }
    if (!figures.settlingTime && step.samples.size() > 1)
        next.captureAtLeastSeconds = kLongerCaptureFactor * step.samples.back().seconds;
    const auto plant = FitPlant(step);
    if (!plant) return next;
    const Gains suggested = SuggestGains(*plant, style_, current_);
    suggested_ = suggested;
    if (suggested == current_ || steps_ >= kMostTuningSteps) return next;
    next.step = suggested;
    current_ = suggested;
    return next;
}

}  // namespace veltro9::tuning
