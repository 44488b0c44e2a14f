#include "modbus/line_queue.h"

#include <utility>

namespace veltro9 {

void LineQueue::Clear() {
    ops_.clear();
    started_ = false;
}

void LineQueue::Answered() {
    if (Awaiting()) Release();
}

void LineQueue::Release() {
    if (!ops_.empty()) ops_.pop_front();
    started_ = false;
}

LineQueue::State LineQueue::Pump() {
    while (!ops_.empty()) {
        Op& op = ops_.front();
        if (op.kind == Kind::Check) {
            const std::function<bool()> check = std::move(op.action);
            ops_.pop_front();
            if (!check()) return State::Stopped;
            continue;
        }
        if (started_) {
            if (op.kind == Kind::Hold) return State::Holding;
            // One whose owner judges the answer waits for Answered(); the others end once the
            // line is free again, their answer in.
            if (op.untilAnswered || !lineFree_()) return State::Waiting;
            Release();
            continue;
        }
        if (!lineFree_()) return State::Waiting;
        const std::function<bool()> action = op.action;
        started_ = true;
        // Sent (or begun): the next pump looks at it. One that could not leave is tried again.
        if (!action() && started_ && !ops_.empty()) started_ = false;
        return State::Waiting;
    }
    return State::Empty;
}

}  // namespace veltro9
