#pragma once
// The master's session, apart from any window: the hand-overs to the UI thread, the tick's
// scheduling, the request that waits for a background read, and the word the
// serial I/O thread sends back (a write acknowledged, a port lost, traffic recorded). The main
// window drives it and shows what it reports; the curve and traffic-log windows share it.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_context.h"
#include "modbus/receive_assembly.h"
#include "modbus/round_trip.h"
#include "session/traffic_log.h"
#include "session/thread_handoff.h"

class MasterSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 10;

    explicit MasterSession(AppContext& context, QObject* parent = nullptr);
    ~MasterSession() override;

    AppContext& Context() { return ctx_; }
    const veltro9::USART& Line() const { return ctx_.usart; }
    // Timer1, the 10 ms tick: idle until AllowTick(true).
    QTimer* TickTimer() const { return timer_; }
    // The traffic log, always recording.
    TrafficLog& Traffic() { return *traffic_; }

    // What the owner puts in place of the session's own parts: the tick's handler (by default
    // Tick) and whether "自动更新" is on (by default never).
    void SetTickHandler(std::function<void()> handler) { tickHandler_ = std::move(handler); }
    void SetAutomaticUpdate(std::function<bool()> on) { automaticUpdateOn_ = std::move(on); }

    // Before the window's controls go: nothing more is handed to the UI thread from then on.
    void StopHandOvers();

    // The tick runs only while something counts, and only while allowed (from the window's first
    // showing to its end).
    void AllowTick(bool allowed);
    void WakeTick();
    // A newly opened port starts from the serial line's time-out and measures its round trips anew.
    void ResetRoundTrips();
    // On a serial line, the median time an exchange takes beyond both frames' wire time, when it
    // is more than an adapter's slack: a USB adapter's batches (its latency timer) set the pace of
    // the readings, not the line.
    std::optional<std::chrono::microseconds> AdapterLimit() const;
    // One tick: the transaction's tick rules, then an operator's request that waited for a
    // background read may leave.
    void Tick();

    // An operator's request found the master busy with a background read: `sendLater` runs at the
    // first tick after it ended (see COMMUNICATION::HoldForWaitingRequest). At most one waits.
    void WaitForBackgroundRead(std::function<void()> sendLater);
    bool OperatorRequestWaiting() const { return static_cast<bool>(waitingRequest_); }
    // A request that must not be dropped (the stop): `send` runs at the first tick on which the
    // master is free, after the request outstanding or the write's window has ended (each within
    // its time-out). It takes the place of any request waiting, and of a stop waiting before it.
    void WaitForFreeMaster(std::function<void()> send);

    // The curve window's reads: one live-status read when the master is free, marked like the
    // automatic one. While the curve window reads, the once-a-second automatic read stands aside.
    void ReadLiveStatusForCurves() { SendLiveStatusRead(); }
    void SetCurvesReading(bool reading) { curvesReading_ = reading; }

    // The tuning assistant's reads: the speed and fault code (with the current before them every
    // few readings), sent when the master is free and marked like the curve reads, so that they
    // follow each other as fast as the line carries them. While they run, the automatic read
    // stands aside. True when the read left.
    bool ReadForTuning(uint16_t start, uint16_t count);
    void SetTuningReading(bool reading) { tuningReading_ = reading; }

    // A reply the serial I/O thread cut, on this thread: its round trip (when measured) feeds a
    // gateway's time-out, then ReplyWaiting is emitted with it as Reply(), `handled` runs and
    // ReplyHandled is emitted.
    void HandOverReply(veltro9::ReplyFrame reply, std::optional<std::chrono::microseconds> roundTrip,
                       const std::function<void()>& handled = {});
    // The reply being handed over, while ReplyWaiting runs; nullptr otherwise.
    const veltro9::ReplyFrame* Reply() const { return reply_ ? &*reply_ : nullptr; }
    // The window has taken what the reply being handed over brings (stored, shown): the next reply
    // may be cut from now on, for the window may send the next request before ReplyWaiting returns.
    void ReplyTaken();
    // A reply was cut and is not yet handled here: what it brings is not in the image yet.
    bool ReplyOnTheWay() const { return replyOnTheWay_->load() || reply_.has_value(); }

    // Stores the read reply being handed over in the register image, telling `stored` each
    // address as it is stored; a reply that holds the whole live status is then reported by
    // LiveStatusStored.
    size_t StoreReadReply(const std::function<void(uint32_t)>& stored);
    // Whether a reply has stored the register since the session began: before that, the image
    // holds its starting value, not the driver's.
    bool HasBeenRead(uint32_t address) const { return address < read_.size() && read_[address]; }

    // While muted, acknowledged writes pass without WriteAcknowledged: a run of writes reports once.
    void MuteWriteAcknowledgements(bool muted) { writeAckMuted_->store(muted); }

    // Opens `port` without holding this thread; `done` runs on it with what Open would have
    // returned, unless the session has stopped by then.
    void OpenInBackground(const std::string& port, std::function<void(int32_t)> done);

    // What the serial library calls on its I/O thread for a port opened by this session.
    veltro9::SerialLibrary::ReceiveNotification MakeReceiveNotification(const std::string& port);
    std::function<void()> MakeLossNotification(const std::string& port);

signals:
    // Each emitted on the UI thread.
    void TicksCounted();                  // after the ticks of one wake-up
    void ReplyWaiting();                  // a reply is handed over: Reply() holds it
    void ReplyHandled();                  // the window has handled it
    void TimedOut(bool automatic);        // the outstanding request got no answer in time
    void WriteAcknowledged();             // a parameter write was acknowledged (unless muted)
    void PortLost(const std::string& port);  // the library says the port's device has gone
    void AdapterEchoes();                    // once a port: the adapter gives back each request
    void LiveStatusStored();              // a reply holding the whole live status was stored
    void ReadReplyStored(quint32 start, quint32 count);  // any read reply, once stored
    void LiveStatusReadSent(const std::vector<uint8_t>& request);  // an automatic or curve read left
    void TrafficAppended(size_t added);   // the traffic log has `added` new lines

private:
    template <typename Work>
    void HandOver(Work work);
    // Starts the automatic read when the second is up and no hand-over is under way.
    void TakeSecond();
    void TakeTimeout();
    void AutomaticStatusRead();
    void SendLiveStatusRead();
    void SendWaitingRequest();
    // The tick's schedule.
    using Clock = std::chrono::steady_clock;
    void TickElapsed();
    void CountTicks(int due);
    int TicksSinceBase() const;
    void NoteRequestStarted();
    bool TickNeeded() const;
    int TicksToNextChange() const;
    void ScheduleTick();

    // Through a network gateway the time-out follows the measured round trips (three medians
    // beyond 300 ms), never shorter than the serial line's one second.
    void FollowRoundTrip(std::chrono::microseconds roundTrip, size_t replyBytes);
    void FollowSerialRoundTrip(std::chrono::microseconds roundTrip, size_t replyBytes);

    AppContext& ctx_;
    std::bitset<veltro9::RegisterImage::kSize> read_;  // UI thread
    veltro9::RoundTripMedian roundTrips_;  // UI thread
    // On a serial line: how much longer each exchange took than both frames' wire time.
    veltro9::RoundTripMedian beyondTheWire_;  // UI thread
    UiHandoff handoff_;
    // Held also by what the serial library calls from its I/O thread; cut when the hand-overs stop.
    std::shared_ptr<UiRelay> relay_ = std::make_shared<UiRelay>(handoff_);
    std::shared_ptr<TrafficLog> traffic_ = std::make_shared<TrafficLog>();
    std::shared_ptr<std::atomic<bool>> writeAckMuted_ = std::make_shared<std::atomic<bool>>(false);
    // A reply was cut and posted to this thread and is not yet handled (nor dropped by a stop).
    std::shared_ptr<std::atomic<bool>> replyOnTheWay_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<veltro9::ReplyFrame> reply_;  // while it is handed over
    std::function<void()> freeReplySlot_;       // lets the next reply be cut; run once
    QTimer* timer_ = nullptr;
    std::function<void()> tickHandler_;
    std::function<bool()> automaticUpdateOn_;
    std::function<void()> waitingRequest_;
    bool waitingUntilFree_ = false;  // the waiting request waits for any request, not only a background read
    bool curvesReading_ = false;
    bool tuningReading_ = false;
    bool tickAllowed_ = false;
    int tickBatch_ = 1;            // the tick, counted from base_, on which the timer wakes
    Clock::time_point base_;       // when the last counted tick fell due
    int startedAt_ = -1;           // the ticks since base_ when a request started, -1 for none
    bool counting_ = false;        // inside the timer's own count
    int handingOver_ = 0;          // a reply or a time-out being handed to the window
};
