#pragma once
// Work on the line made of requests done one after another, as the window's longer operations
// (the write-all, the tuning assistant's steps and put-backs) are. A request leaves once the line
// is free and is over when its answer is in: by default when the line is free again, or, for one
// whose owner judges the answer, once the owner says so. Checks run between requests and may stop
// what follows; a hold (a step the owner paces) keeps the queue at it until the owner lets go.
// Single-threaded: the owner pumps it whenever something may have moved (a reply, a tick).
// An op's action may clear or refill the queue: nothing of the queue is held across the call.

#include <cstddef>
#include <deque>
#include <functional>

namespace veltro9 {

class LineQueue {
public:
    enum class Kind {
        Send,   // a request: the action sends it, false when it could not leave yet (tried again)
        Check,  // between requests: false stops what follows (whoever stopped it cleared the rest)
        Hold,   // begun like a request, then the queue waits at it until Release()
    };
    struct Op {
        Kind kind;
        std::function<bool()> action;
        bool untilAnswered = false;  // Send: over at Answered(), not when the line is next free
    };
    static Op Send(std::function<bool()> send) { return {Kind::Send, std::move(send)}; }
    static Op SendAndAwait(std::function<bool()> send) { return {Kind::Send, std::move(send), true}; }
    static Op Check(std::function<bool()> check) { return {Kind::Check, std::move(check)}; }
    static Op Hold(std::function<bool()> begin) { return {Kind::Hold, std::move(begin)}; }

    // What a pump left the queue at.
    enum class State {
        Empty,    // nothing left: the owner's work may end (or queue more)
        Waiting,  // a request is out, or one waits for the line
        Stopped,  // a check said no
        Holding,  // at a hold that has begun: the owner paces it
    };

    // Whether a request may leave now; also what ends a request that awaits no answer.
    explicit LineQueue(std::function<bool()> lineFree) : lineFree_(std::move(lineFree)) {}

    void Push(Op op) { ops_.push_back(std::move(op)); }
    void Clear();
    bool Empty() const { return ops_.empty(); }
    // A hold is at the front (begun or not).
    bool AtHold() const { return !ops_.empty() && ops_.front().kind == Kind::Hold; }
    // A request awaiting its answer is out.
    bool Awaiting() const { return started_ && !ops_.empty() && ops_.front().untilAnswered; }
    // The answer of the request out is in.
    void Answered();
    // The op at the front is over (a hold its owner ended, or whatever is at the front).
    void Release();

    // Runs every check that can run and sends the next request when the line lets it.
    State Pump();

private:
    std::function<bool()> lineFree_;
    std::deque<Op> ops_;
    bool started_ = false;  // the op at the front has been sent or begun
};

}  // namespace veltro9
