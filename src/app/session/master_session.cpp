#include "session/master_session.h"

#include <algorithm>

#include "device/register_map.h"
#include "device/response.h"
#include "modbus/receive_assembly.h"
#include "modbus/transaction.h"
#include "link/line_codes.h"
#include "link/network_address.h"

namespace {

// The one reply on its way to the UI thread: freed once handled there, or when the relay drops
// it (a stop), so that the next reply can take its place.
class ReplySlot {
public:
    explicit ReplySlot(std::shared_ptr<std::atomic<bool>> taken) : taken_(std::move(taken)) {}
    ~ReplySlot() { Free(); }
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;
    void Free() {
        if (!freed_.exchange(true)) taken_->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> taken_;
    std::atomic<bool> freed_{false};
};

// From the request's send (steady clock, microseconds) to now.
std::chrono::microseconds RoundTripSince(int64_t sentAtMicros) {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return now - std::chrono::microseconds(sentAtMicros);
}

}  // namespace

MasterSession::MasterSession(AppContext& context, QObject* parent)
    : QObject(parent), ctx_(context), tickHandler_([this] { Tick(); }), automaticUpdateOn_([] { return false; }) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kTickMs);
    timer_->setSingleShot(true);  // each wake-up is planned anew
    connect(timer_, &QTimer::timeout, this, &MasterSession::TickElapsed);
    traffic_->Connect(relay_, [this](size_t added) { emit TrafficAppended(added); });
    // Sends come from this thread; the tick starts once the sender's handler has returned.
    ctx_.communication.OnSent = [this, traffic = traffic_](const std::vector<uint8_t>& request) {
        traffic->RecordSent(request, ctx_.library.OnTheWire(ctx_.usart.Port, request));
        NoteRequestStarted();
    };
    // A write stopped by a field sends nothing, and its window must still close.
    ctx_.communication.OnWriteWindowOpened = [this] { NoteRequestStarted(); };
}

MasterSession::~MasterSession() {
    StopHandOvers();
    ctx_.communication.OnSent = nullptr;
    ctx_.communication.OnWriteWindowOpened = nullptr;
}

// --- The hand-overs to the UI thread ----------------------------------------------------------

// Replies come from the serial I/O thread through the relay; the tick takes the second and the
// time-out on this thread.
void MasterSession::StopHandOvers() {
    relay_->Cut();
    traffic_->Disconnect();
    handoff_.RequestStop();
}

// What the window does with a reply or a time-out. As long as it lasts (a message box keeps it
// going) the second is not taken: the automatic read waits until the window is done with what it
// handles, and a second still up when it ends is taken then. It ends what the tick counted for: the tick is planned anew.
template <typename Work>
void MasterSession::HandOver(Work work) {
    ++handingOver_;
    work();
    WakeTick();
    --handingOver_;
    TakeSecond();
}

void MasterSession::HandOverReply(veltro9::ReplyFrame reply, std::optional<std::chrono::microseconds> roundTrip,
                                  const std::function<void()>& handled) {
    if (roundTrip) FollowRoundTrip(*roundTrip, reply.bytes.size());
    // Each reply is Reply() while its own ReplyWaiting runs, should one be handed over inside
    // another's (a box put up for it runs the event loop).
    std::optional<veltro9::ReplyFrame> outer = std::exchange(reply_, std::move(reply));
    std::function<void()> outerFree = std::exchange(freeReplySlot_, handled);
    HandOver([&] {
        emit ReplyWaiting();
        reply_.reset();  // handled: what it brought is in the image
        ReplyTaken();
        emit ReplyHandled();
    });
    reply_ = std::move(outer);
    freeReplySlot_ = std::move(outerFree);
}

void MasterSession::ReplyTaken() {
    if (auto free = std::exchange(freeReplySlot_, {})) free();
}

void MasterSession::TakeSecond() {
    if (handingOver_ == 0 && ctx_.sysTimer.SecondFlag.exchange(0) == 1) AutomaticStatusRead();
}

void MasterSession::AutomaticStatusRead() {
    if (!automaticUpdateOn_() || curvesReading_ || tuningReading_) return;
    SendLiveStatusRead();
}

void MasterSession::SendLiveStatusRead() {
    std::vector<uint8_t> sent;
    const veltro9::RegisterBlock block = veltro9::blocks::kLiveStatus;
    if (ctx_.communication.SendReadIfFree(block.start, block.count, veltro9::COMMUNICATION::RequestKind::Automatic,
                                          &sent) == veltro9::COMMUNICATION::Gate::Free)
        emit LiveStatusReadSent(sent);
}

bool MasterSession::ReadForTuning(uint16_t start, uint16_t count) {
    return ctx_.communication.SendReadIfFree(start, count,
                                             veltro9::COMMUNICATION::RequestKind::Automatic,
                                             nullptr) == veltro9::COMMUNICATION::Gate::Free;
}

size_t MasterSession::StoreReadReply(const std::function<void(uint32_t)>& stored) {
    if (!reply_) return 0;
    const veltro9::ReplyFrame& reply = *reply_;
    const size_t count = veltro9::StoreReadReply(reply.bytes.data(), reply.bytes.size(), reply.start, reply.count,
                                                 ctx_.registerImage, stored);
    for (size_t i = 0; i < count && reply.start + i < read_.size(); ++i) read_.set(reply.start + i);
    const veltro9::RegisterBlock live = veltro9::blocks::kLiveStatus;
    if (reply.start == live.start && count >= live.count) emit LiveStatusStored();
    emit ReadReplyStored(reply.start, quint32(count));
    return count;
}

// --- What the serial I/O thread says -----------------------------------------------------------

veltro9::SerialLibrary::ReceiveNotification MasterSession::MakeReceiveNotification(const std::string& port) {
    // Runs on the serial I/O thread; it reaches this session only through the relay, which the
    // session cuts before it goes away.
    auto& usart = ctx_.usart;
    auto& communication = ctx_.communication;
    auto& library = ctx_.library;
    return [&usart, &communication, &library, port, relay = relay_, traffic = traffic_,
            muted = writeAckMuted_, onTheWay = replyOnTheWay_, session = this,
            echoSaid = std::make_shared<std::atomic<bool>>(false)](int32_t) {
        // By value through the same relay as the announcement before it, so the two keep their
        // order. The round trip is taken here, as the reply is complete, not when the UI thread
        // gets to it. One reply at a time: a reply cut while the one before is still on its way
        // or being handled (a box up for it) is left alone.
        const auto handOverReply = [&](veltro9::ReplyFrame reply) {
            if (onTheWay->exchange(true)) return;
            const auto roundTrip = RoundTripSince(communication.SentAtMicros.load());
            const auto slot = std::make_shared<ReplySlot>(onTheWay);
            relay->Post([session, reply = std::move(reply), roundTrip, slot]() mutable {
                session->HandOverReply(std::move(reply), roundTrip, [slot] { slot->Free(); });
            });
        };
        veltro9::ReceiveNotify(
            usart, communication, library, port,
            [&] {
                // The operator reads it later; the receiving side does not wait for the box.
                if (!muted->load()) relay->Post([session] { emit session->WriteAcknowledged(); });
            },
            [&traffic](const uint8_t* bytes, size_t length, bool frame) {
                traffic->RecordReceived(bytes, length, frame);
            },
            handOverReply);
        // Said once for the port: every request of an echoing adapter comes back.
        if (communication.EchoesSkipped.load() > 0 && !echoSaid->exchange(true)) {
            const std::vector<uint8_t> echo = communication.LastSent();
            traffic->RecordEcho(echo.data(), echo.size());
            relay->Post([session] { emit session->AdapterEchoes(); });
        }
    };
}

void MasterSession::OpenInBackground(const std::string& port, std::function<void(int32_t)> done) {
    ctx_.library.OpenInBackground(port, [relay = relay_, done = std::move(done)](int32_t result) {
        relay->Post([done, result] { done(result); });
    });
}

std::function<void()> MasterSession::MakeLossNotification(const std::string& port) {
    return [relay = relay_, session = this, port] { relay->Post([session, port] { emit session->PortLost(port); }); };
}

// --- Requests waiting for the line ---------------------------------------------------------------

void MasterSession::WaitForBackgroundRead(std::function<void()> sendLater) {
    ctx_.communication.HoldForWaitingRequest();
    waitingRequest_ = std::move(sendLater);
    waitingUntilFree_ = false;
    WakeTick();
}

void MasterSession::WaitForFreeMaster(std::function<void()> send) {
    ctx_.communication.HoldForWaitingRequest();
    waitingRequest_ = std::move(send);
    waitingUntilFree_ = true;
    WakeTick();
}

// Run by the tick: the waiting request leaves once the background read has ended; a port closed
// meanwhile takes it away with the rest of the link.
void MasterSession::SendWaitingRequest() {
    if (!waitingRequest_) return;
    using Gate = veltro9::COMMUNICATION::Gate;
    const auto gate = ctx_.communication.EndWaitUnlessBackground();
    if (gate == Gate::Background) return;
    if (gate == Gate::Occupied && waitingUntilFree_) {
        // Every sender runs on this thread: nothing can leave between the end of the hold and here.
        ctx_.communication.HoldForWaitingRequest();
        return;
    }
    const std::function<void()> send = std::move(waitingRequest_);
    waitingRequest_ = nullptr;
    waitingUntilFree_ = false;
    if (gate != veltro9::COMMUNICATION::Gate::PortClosed) send();
}

// --- The tick ------------------------------------------------------------------------------------
// Timer1 stands for the 10 ms tick but wakes the program only at the next tick on which a rule can
// change something: the step that raises or lowers SecondFlag, or the tick on which the request
// outstanding times out, a broadcast frees the master or a write window closes. The ticks up to
// there are run, one by one, when it wakes, or when something else happens first; with an
// operator's request waiting for the line it wakes every tick. With nothing to count it sleeps
// until a send, a write window, the open port or "自动更新" wakes it.

// The automatic read leaves from the tick that raised the second, before the time-out of the same
// tick is taken: a request timing out then still holds the master, and the read waits for the
// next second.
void MasterSession::Tick() {
    const veltro9::TickRaised raised = veltro9::TickWithoutWaking(ctx_.sysTimer, ctx_.communication);
    if (raised.second) TakeSecond();
    if (raised.timeout) handoff_.Post([this] { TakeTimeout(); });
    SendWaitingRequest();
}

// Taken and reported on this thread, where the tick decided it, once the tick's count has ended:
// a report that sends the next request (a write-all going on) must not have it aged by the ticks
// still being counted. The time-out is logged before any later request can leave.
void MasterSession::TakeTimeout() {
    const std::optional<bool> automatic =
        veltro9::TakeTimeout(ctx_.communication, ctx_.usart, [traffic = traffic_] { traffic->RecordTimeout(); });
    if (automatic) HandOver([&] { emit TimedOut(*automatic); });
}

void MasterSession::AllowTick(bool allowed) {
    tickAllowed_ = allowed;
    WakeTick();
}

// The timer's timeout: the ticks up to the planned one, then the next plan.
void MasterSession::TickElapsed() {
    // A box put up by a tick's handler runs the event loop: the count goes on once it is closed.
    if (counting_) return timer_->start(kTickMs);
    counting_ = true;
    CountTicks(tickBatch_);
    emit TicksCounted();
    counting_ = false;
    // Late by more than a tick (a busy UI thread), the time lost is not made up in a burst.
    base_ += std::chrono::milliseconds(tickBatch_ * kTickMs);
    const auto now = Clock::now();
    if (now - base_ > std::chrono::milliseconds(kTickMs)) base_ = now;
    ScheduleTick();
}

// The first `due` ticks since the last counted one. Those before a request started within them
// count only toward the second: the master was free then, and they must not age the new request.
void MasterSession::CountTicks(int due) {
    const int beforeStart = std::min(startedAt_, due);
    if (beforeStart > 0 && veltro9::CountStepsWithoutWaking(ctx_.sysTimer, static_cast<uint16_t>(beforeStart)))
        TakeSecond();
    for (int tick = std::max(beforeStart, 0); tick < due; ++tick) tickHandler_();
    startedAt_ = -1;
}

int MasterSession::TicksSinceBase() const {
    return static_cast<int>((Clock::now() - base_) / std::chrono::milliseconds(kTickMs));
}

void MasterSession::FollowRoundTrip(std::chrono::microseconds roundTrip, size_t replyBytes) {
    if (!veltro9::IsNetworkPort(ctx_.usart.Port)) return FollowSerialRoundTrip(roundTrip, replyBytes);
    roundTrips_.Add(roundTrip);
    const int timeoutMs =
        veltro9::NetworkTimeoutMs(veltro9::kNetworkTimeoutBaseMs, roundTrips_.Median(), veltro9::kWindowTimeoutMs);
    ctx_.communication.TimeoutTicks = uint16_t(std::min(timeoutMs / kTickMs, int(veltro9::kTicksCeiling) - 1));
}

// The exchange's own wire time: the request that left and its reply.
void MasterSession::FollowSerialRoundTrip(std::chrono::microseconds roundTrip, size_t replyBytes) {
    const auto baud = veltro9::BaudRateForCode(ctx_.usart.BaudCode);
    const auto format = veltro9::LineFormatForMode(int32_t(ctx_.usart.LineMode()));
    if (!baud || !format || replyBytes == 0) return;
    const int64_t bytes = int64_t(ctx_.communication.LastSent().size()) + int64_t(replyBytes);
    const std::chrono::microseconds wire(bytes * veltro9::BitsPerCharacter(*format) * 1000000 / *baud);
    beyondTheWire_.Add(std::max(roundTrip - wire, std::chrono::microseconds(0)));
}

std::optional<std::chrono::microseconds> MasterSession::AdapterLimit() const {
    constexpr size_t kExchangesForANote = 5;
    if (beyondTheWire_.Count() < kExchangesForANote) return std::nullopt;
    const std::chrono::microseconds beyond = beyondTheWire_.Median();
    if (beyond <= veltro9::kAdapterLimitSlack) return std::nullopt;
    return beyond;
}

void MasterSession::ResetRoundTrips() {
    beyondTheWire_ = veltro9::RoundTripMedian();
    roundTrips_ = veltro9::RoundTripMedian();
    ctx_.communication.TimeoutTicks = veltro9::kTimeoutTicks;
}

// A request was sent or a write window opened (on this thread): noted at once, so that the ticks
// before it are counted as such, and the tick planned anew once the sender's handler has returned.
void MasterSession::NoteRequestStarted() {
    if (timer_->isActive() && !counting_) startedAt_ = std::min(TicksSinceBase(), tickBatch_ - 1);
    QMetaObject::invokeMethod(this, [this] { WakeTick(); }, Qt::QueuedConnection);
}

bool MasterSession::TickNeeded() const {
    const auto& communication = ctx_.communication;
    const bool requestCounting = communication.Busy.load() != 0 || communication.WritePending.load() != 0 ||
                                 waitingRequest_;
    return requestCounting || (ctx_.usart.PortOpen.load() == 1 && automaticUpdateOn_());
}

// The ticks from the last counted one to the next on which a rule may change something.
int MasterSession::TicksToNextChange() const {
    if (waitingRequest_) return 1;  // it leaves on the first tick after the background read
    const auto& communication = ctx_.communication;
    int ticks = ctx_.sysTimer.TicksUntilSecondFlagChanges();
    const int aged = communication.Ticks.load();
    const auto until = [&](int at) { ticks = std::min(ticks, std::max(at - aged, 1)); };
    const bool busy = communication.Busy.load() != 0, writePending = communication.WritePending.load() != 0;
    if (busy) until(communication.TimeoutTicks.load());
    if (writePending) until(veltro9::kWriteAnnouncementTicks);
    if ((busy || writePending) && communication.DeviceAddress.load() == 0) until(veltro9::kBroadcastReleaseTicks);
    return ticks;
}

void MasterSession::ScheduleTick() {
    if (!TickNeeded()) {
        timer_->stop();
        return;
    }
    tickBatch_ = TicksToNextChange();
    const auto wait = base_ + std::chrono::milliseconds(tickBatch_ * kTickMs) - Clock::now();
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    timer_->start(static_cast<int>(std::max<decltype(waitMs)>(waitMs, 0)));
}

// Something changed what counts: the ticks that passed are run and the next wake-up planned.
void MasterSession::WakeTick() {
    if (!tickAllowed_ || counting_) return;  // a count under way plans anew when it ends
    if (!TickNeeded()) {
        timer_->stop();  // the ticks left would change nothing, and a start counts afresh
        return;
    }
    if (!timer_->isActive()) {
        ctx_.sysTimer.Restart();
        base_ = Clock::now();
        startedAt_ = -1;
        ScheduleTick();
        return;
    }
    const int due = std::min(TicksSinceBase(), tickBatch_ - 1);
    counting_ = true;
    CountTicks(due);
    counting_ = false;
    base_ += std::chrono::milliseconds(due * kTickMs);
    ScheduleTick();
}
