#include "master_session.h"

#include <algorithm>
#include <system_error>

#include "device/register_map.h"
#include "device/response.h"
#include "modbus/receive_assembly.h"
#include "modbus/transaction.h"

MasterSession::MasterSession(AppContext& context, QObject* parent)
    : QObject(parent), ctx_(context), tickHandler_([this] { Tick(); }), automaticUpdateOn_([] { return false; }) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &MasterSession::TickElapsed);
    traffic_->Connect(relay_, [this](size_t added) { emit TrafficAppended(added); });
    // Sends come from this thread; the tick starts once the sender's handler has returned.
    ctx_.communication.OnSent = [this, traffic = traffic_](const std::vector<uint8_t>& request) {
        traffic->RecordSent(request.data(), request.size());
        QMetaObject::invokeMethod(this, [this] { WakeTick(); }, Qt::QueuedConnection);
    };
    // A write stopped by a field sends nothing, and its window must still close.
    ctx_.communication.OnWriteWindowOpened = [this] {
        QMetaObject::invokeMethod(this, [this] { WakeTick(); }, Qt::QueuedConnection);
    };
}

MasterSession::~MasterSession() {
    StopWorker();
    ctx_.communication.OnSent = nullptr;
    ctx_.communication.OnWriteWindowOpened = nullptr;
}

// --- The worker and its hand-overs -------------------------------------------------------------

bool MasterSession::StartWorker() {
    veltro9::WorkerHooks hooks;
    hooks.AutomaticStatusRead = [this] { handoff_.RunAndWait([this] { AutomaticStatusRead(); }); };
    hooks.ReportTimeout = [this](bool automatic) {
        handoff_.RunAndWait([this, automatic] { emit TimedOut(automatic); });
    };
    hooks.ProcessResponse = [this] { handoff_.RunAndWait([this] { emit ReplyWaiting(); }); };
    hooks.TimeoutTaken = [traffic = traffic_] { traffic->RecordTimeout(); };
    try {
        worker_.Start(ctx_.sysTimer, ctx_.communication, ctx_.usart, std::move(hooks));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MasterSession::StopWorker() {
    relay_->Cut();
    traffic_->Disconnect();
    handoff_.RequestStop();
    worker_.Stop();
}

void MasterSession::AutomaticStatusRead() {
    if (!automaticUpdateOn_() || curvesReading_) return;
    SendLiveStatusRead();
}

void MasterSession::SendLiveStatusRead() {
    std::vector<uint8_t> sent;
    const veltro9::RegisterBlock block = veltro9::blocks::kLiveStatus;
    if (ctx_.communication.SendReadIfFree(block.start, block.count, veltro9::COMMUNICATION::RequestKind::Automatic,
                                          &sent) == veltro9::COMMUNICATION::Gate::Free)
        emit LiveStatusReadSent(sent);
}

size_t MasterSession::StoreReadReply(const uint8_t* frame, size_t length, const std::function<void(uint32_t)>& stored) {
    const auto& communication = ctx_.communication;
    const size_t count = veltro9::StoreReadReply(frame, length, communication.FrameStart, communication.FrameCount,
                                                 ctx_.registerImage, stored);
    const veltro9::RegisterBlock live = veltro9::blocks::kLiveStatus;
    if (communication.FrameStart == live.start && count >= live.count) emit LiveStatusStored();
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
            muted = writeAckMuted_, session = this](int32_t) {
        veltro9::ReceiveNotify(
            usart, communication, library, port,
            [&] {
                // The operator reads it later; the receiving side does not wait for the box.
                if (!muted->load()) relay->Post([session] { emit session->WriteAcknowledged(); });
            },
            [&traffic](const uint8_t* bytes, size_t length, bool frame) {
                traffic->RecordReceived(bytes, length, frame);
            });
    };
}

std::function<void()> MasterSession::MakeLossNotification(const std::string& port) {
    return [relay = relay_, session = this, port] { relay->Post([session, port] { emit session->PortLost(port); }); };
}

// --- Requests waiting for the line ---------------------------------------------------------------

void MasterSession::WaitForBackgroundRead(std::function<void()> sendLater) {
    ctx_.communication.HoldForWaitingRequest();
    waitingRequest_ = std::move(sendLater);
    WakeTick();
}

// Run by the tick: the waiting request leaves once the background read has ended; a port closed
// meanwhile takes it away with the rest of the link.
void MasterSession::SendWaitingRequest() {
    if (!waitingRequest_) return;
    const auto gate = ctx_.communication.EndWaitUnlessBackground();
    if (gate == veltro9::COMMUNICATION::Gate::Background) return;
    const std::function<void()> send = std::move(waitingRequest_);
    waitingRequest_ = nullptr;
    if (gate != veltro9::COMMUNICATION::Gate::PortClosed) send();
}

// --- The tick ------------------------------------------------------------------------------------
// Timer1, the 10 ms tick, runs only while something counts. While a request is outstanding, a
// write window is open or an operator's request waits for the line, it ticks every 10 ms; while
// only the automatic update's second counts it wakes once at the step that changes SecondFlag and
// counts the ticks in between at once; with nothing to count it sleeps until a send, a write
// window, the open port or "自动更新" wakes it.

void MasterSession::Tick() {
    veltro9::Timer1Timer(ctx_.sysTimer, ctx_.communication);
    SendWaitingRequest();
}

void MasterSession::AllowTick(bool allowed) {
    tickAllowed_ = allowed;
    WakeTick();
}

// The timer's timeout: the ticks its interval stood for, one by one, then the next interval.
void MasterSession::TickElapsed() {
    for (int tick = 0; tick < tickBatch_; ++tick) tickHandler_();
    emit TicksCounted();
    ScheduleTick();
}

// Counted tick by tick: a request outstanding, a write window open, an operator's request waiting.
bool MasterSession::RequestCounting() const {
    const auto& communication = ctx_.communication;
    return communication.Busy.load() != 0 || communication.WritePending.load() != 0 || waitingRequest_;
}

bool MasterSession::TickNeeded() const {
    return RequestCounting() || (ctx_.usart.PortOpen.load() == 1 && automaticUpdateOn_());
}

void MasterSession::ScheduleTick() {
    if (!TickNeeded()) {
        timer_->stop();
        return;
    }
    tickBatch_ = RequestCounting() ? 1 : ctx_.sysTimer.TicksUntilSecondFlagChanges();
    // A running timer with the right interval goes on by itself, without drift.
    if (!timer_->isActive() || timer_->interval() != tickBatch_ * kTickMs) timer_->start(tickBatch_ * kTickMs);
}

void MasterSession::WakeTick() {
    if (!tickAllowed_ || !TickNeeded()) return;
    if (!timer_->isActive()) {
        ctx_.sysTimer.Restart();
        ScheduleTick();
        return;
    }
    if (tickBatch_ == 1 || !RequestCounting()) return;
    // A request starts while the tick waits for the second: the steps of the time waited so far
    // are counted, so that the automatic update keeps its pace, and the tick goes on every 10 ms.
    const int waited = (timer_->interval() - std::max(timer_->remainingTime(), 0)) / kTickMs;
    veltro9::CountSteps(ctx_.sysTimer, ctx_.communication, static_cast<uint16_t>(std::min(waited, tickBatch_ - 1)));
    ScheduleTick();
}
