/*
 * Sends requests one at a time and measures each reply against the write times the driver recorded
 * for it. Run enters the event loop; after that a reply or the watchdog's timeout leads to the
 * next Send, until enough replies are counted or too many requests went unanswered.
 */
#include "latency_loop.h"

namespace veltro9::bench {
namespace {
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

LatencyLoop::LatencyLoop(const PtyDriver& driver, size_t wanted, std::function<void()> sendRequest)
    : driver_(driver), wanted_(wanted), sendRequest_(std::move(sendRequest)) {
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(kWatchdog);
    QObject::connect(&watchdog_, &QTimer::timeout, &loop_, [this] { Unanswered(); });
}

void LatencyLoop::Send() {
    sendRequest_();
    watchdog_.start();
}

void LatencyLoop::Unanswered() {
    // A reply does not reset this count, so it covers the whole run.
    if (++result_.unanswered >= kGiveUpAfterUnanswered)
        loop_.quit();
    else
        Send();
}

void LatencyLoop::ReplySeen(uint16_t number, Clock::time_point seen, Clock::time_point taken) {
    watchdog_.stop();
    PtyDriver::ReplyTimes times;
    if (driver_.TimesOf(number, times)) {
        result_.ms.push_back(Ms(seen - times.writeReturned));
        result_.fromBeginMs.push_back(Ms(seen - times.writeBegan));
        // A default time point means no taken time, so the two split lists can be shorter than ms.
        if (taken != Clock::time_point{}) {
            result_.toTakenMs.push_back(Ms(taken - times.writeReturned));
            result_.takenToSeenMs.push_back(Ms(seen - taken));
        }
    } else {
        ++result_.untimed;
    }
    // Untimed replies count too, or the run would go on past the wanted number.
    if (result_.ms.size() + result_.untimed >= wanted_)
        loop_.quit();
    else
        QTimer::singleShot(gapMs_(random_), Qt::PreciseTimer, &loop_, [this] { Send(); });
}

LatencyResult LatencyLoop::Run() {
    QTimer::singleShot(0, &loop_, [this] { Send(); });
    loop_.exec();
    return result_;
}

}  // namespace veltro9::bench
