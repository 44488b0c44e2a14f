#include "tuning_session.h"

namespace veltro9::tuning {

namespace {
constexpr double kLongerCaptureFactor = 2.0;  // an unsettled step is captured this much longer next time

// The advice's next gains held within the Kp the speed's noise allows.
void HoldWithinNoise(Advice& advice, std::optional<double> most) {
    if (!most || advice.next.kp <= *most) return;
    const double share = *most / advice.next.kp;
    advice.next = AsWritten({*most, advice.next.ki * share, advice.next.kd});
}
}

void TuningSession::MarkCurrentLimit(StepFigures& figures, const Next& next) {
    if (!figures.currentLimit || !(next.limitReachedGainsShaped || next.limitSetAdviceMet)) return;
    figures.currentLimit->setsResponse = false;
    figures.currentLimit->reachedButGainsShaped = next.limitReachedGainsShaped;
    figures.currentLimit->setButAdviceCalm = next.limitSetAdviceMet;
}

TuningSession::Next TuningSession::AfterStep(const StepRecord& step, const StepFigures& figures,
                                             const Oscillation& oscillation) {
    ++steps_;
    Next next;
    // Gains that carry the speed's noise to the current's limit chatter there, whatever the step shows.
    const std::optional<double> mostKp = NoiseBoundKp(figures.noiseRpm, outputLimit_);
    const bool metNow = MeetsStyle(figures, oscillation, style_) && !(mostKp && current_.kp > *mostKp);
    if (oscillation.sustained) {
        next.writeBack = lastMet_ ? *lastMet_ : lastCalm_.value_or(before_);
    } else {
        lastCalm_ = current_;
        // What the limit made says nothing about the gains: neither met nor a suggestion. With the
        // limit known, the plant identified with it tells whether the gains shaped the step anyway.
        if (figures.currentLimit && figures.currentLimit->setsResponse) {
            const auto withLimit = outputLimit_ ? Advise(step, style_, outputLimit_) : std::nullopt;
            if (!withLimit || LimitSetsFigures(*withLimit, step, style_)) {
                // The advice's own gains, calm and settled within the style on a step the limit made:
                // the plant identified with the limit vouches for them, the step for their calm.
                if (withLimit && metNow && NearAdvice(current_, *withLimit)) {
                    advice_ = metAdvice_ = withLimit;
                    suggested_ = withLimit->next;
                    lastMet_ = current_;
                    met_ = true;
                    next.limitSetAdviceMet = true;
                    return next;
                }
                next.currentLimited = true;
                met_ = lastMet_.has_value();  // tried from gains that met: those are kept
                if (met_ || !withLimit) return next;
                // Never met on such a step, but the plant identified with the limit holds: its
                // advice is tried next.
                advice_ = withLimit;
                HoldWithinNoise(*advice_, mostKp);
                suggested_ = advice_->next;
                if (advice_->next == current_ || steps_ >= kMostTuningSteps) return next;
                next.step = current_ = advice_->next;
                return next;
            }
            next.limitReachedGainsShaped = true;
        }
        // Calm and within the style by its value, but with bounds too wide to tell: the same gains
        // on a larger step, where the noise weighs less.
        if (canWiden_ && !metNow && figures.settlingTime && figures.overshootPct.value <= RuleOf(style_).acceptedOvershootPct &&
            !FiguresCanTell(figures, style_)) {
            next.widerStep = true;
            return next;
        }
    }
    // Tried from gains that met the style and did not meet it itself: those are kept.
    if (lastMet_ && !metNow) {
        met_ = true;
        return next;
    }
    if (!figures.settlingTime && step.samples.size() > 1)
        next.captureAtLeastSeconds = kLongerCaptureFactor * step.samples.back().seconds;
    advice_ = Advise(step, style_, outputLimit_);
    if (advice_) {
        HoldWithinNoise(*advice_, mostKp);
        suggested_ = advice_->next;
    }
    if (metNow) {
        lastMet_ = current_;
        metAdvice_ = advice_;
        if (!advice_ || NearAdvice(current_, *advice_) || advice_->next == current_ || steps_ >= kMostTuningSteps) {
            met_ = true;
            return next;
        }
    }
    if (!advice_ || advice_->next == current_ || steps_ >= kMostTuningSteps) return next;
    next.step = advice_->next;
    current_ = advice_->next;
    return next;
}

}  // namespace veltro9::tuning
