/*
 * Records line events on the calling thread and turns them into log lines on the UI thread. Record
 * stamps and queues the raw bytes under the mutex and posts at most one outstanding TakeRecorded;
 * that empties the queue, lets Describe interpret the events in order and reports how many came.
 * The order matters, since replies and time-outs are explained by the request before them. Texts
 * are built from the stored facts when asked for.
 */
#include "session/traffic_log.h"

#include <QCoreApplication>
#include <QDateTime>

#include "util/hex_bytes.h"
#include "session/thread_handoff.h"

namespace {

using veltro9::FrameMeaning;

constexpr char kContext[] = "TrafficLog";

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

QString DirectionText(TrafficDirection direction) {
    switch (direction) {
        case TrafficDirection::Sent:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "发送"));
        case TrafficDirection::Received:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "接收"));
        case TrafficDirection::None:
            break;
    }
    return QStringLiteral("——");
}

}  // namespace

QString TrafficMeaningText(const FrameMeaning& meaning) {
    // MeaningText picks the translation context itself and passes it to the callback, so kContext
    // is not used here.
    return QString::fromStdString(veltro9::MeaningText(meaning, [](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    }));
}

TrafficDirection TrafficLine::Direction() const {
    switch (event) {
        case Event::Request:
            return TrafficDirection::Sent;
        case Event::Reply:
        case Event::Discarded:
        case Event::Echo:
            return TrafficDirection::Received;
        case Event::Timeout:
            break;
    }
    return TrafficDirection::None;
}

QString TrafficLine::Meaning() const {
    switch (event) {
        case Event::Request:
        case Event::Reply:
            return frame ? TrafficMeaningText(*frame) : QString();
        case Event::Discarded:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "无法识别，已丢弃"));
        case Event::Echo:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "适配器回显所发的请求，回显已跳过"));
        case Event::Timeout:
            break;
    }
    // A time-out recorded before any request has no frame to name.
    if (!frame) return Tr(QT_TRANSLATE_NOOP("TrafficLog", "超时"));
    return Tr(QT_TRANSLATE_NOOP("TrafficLog", "超时：%1")).arg(TrafficMeaningText(*frame));
}

QString TrafficLine::Text() const {
    const QString time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));
    // The meaning before the bytes: it is what the eye runs down, and a long reply's bytes run off
    // the right edge.
    QString line = time + QStringLiteral("  ") + DirectionText(Direction()) + QStringLiteral("  ") + Meaning();
    if (!bytes.empty())
        line += QStringLiteral("  ") +
                QString::fromStdString(veltro9::FormatHexBytes(bytes.data(), static_cast<uint16_t>(bytes.size())))
                    .trimmed();
    return line;
}

void TrafficLog::RecordSent(const uint8_t* bytes, size_t length) { Record(Kind::Request, bytes, length); }

void TrafficLog::RecordSent(const std::vector<uint8_t>& rtu, const std::vector<uint8_t>& sent) {
    // The RTU frame is kept only when it differs from the sent bytes; an empty one tells Describe
    // to read the meaning from the sent bytes.
    Record(Kind::Request, sent.data(), sent.size(), sent == rtu ? std::vector<uint8_t>() : rtu);
}

void TrafficLog::RecordReceived(const uint8_t* bytes, size_t length, bool frame) {
    Record(frame ? Kind::Reply : Kind::Discarded, bytes, length);
}

void TrafficLog::RecordTimeout() { Record(Kind::Timeout, nullptr, 0); }

void TrafficLog::RecordEcho(const uint8_t* bytes, size_t length) { Record(Kind::Echo, bytes, length); }

void TrafficLog::Record(Kind kind, const uint8_t* bytes, size_t length, std::vector<uint8_t> rtu) {
    Recorded recorded{QDateTime::currentMSecsSinceEpoch(), kind, {}, std::move(rtu)};
    // A time-out arrives with a null pointer and length 0, so no pointer arithmetic is done for
    // it.
    if (length > 0) recorded.bytes.assign(bytes, bytes + length);
    std::lock_guard<std::mutex> lock(mutex_);
    recorded_.push_back(std::move(recorded));
    // Bounded even while the UI thread takes nothing (a window being closed).
    if (recorded_.size() > kCapacity) recorded_.pop_front();
    // One queued take covers what piles up before it runs: five frames recorded in a row cost one
    // post and give one appended(5).
    if (relay_ == nullptr || takeQueued_) return;
    takeQueued_ = true;
    // Post only queues, so TakeRecorded does not run under the lock held here. The closure holds a
    // bare this: the log must outlive it, or the hand-off must be stopped first.
    relay_->Post([this] { TakeRecorded(); });
}

void TrafficLog::Connect(std::shared_ptr<UiRelay> relay, std::function<void(size_t)> appended) {
    // Connecting posts nothing: events recorded earlier wait for the next Record or a direct
    // TakeRecorded.
    std::lock_guard<std::mutex> lock(mutex_);
    relay_ = std::move(relay);
    appended_ = std::move(appended);
}

// Recording goes on afterwards, up to kCapacity events. A take already queued still adds its lines
// but finds no callback.
void TrafficLog::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    relay_ = nullptr;
    appended_ = nullptr;
}

void TrafficLog::TakeRecorded() {
    std::deque<Recorded> taken;
    std::function<void(size_t)> appended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap keeps the lock short, so recording threads do not wait while frames are
        // described. The flag is cleared in the same locked step, so an event recorded after it
        // queues a new take.
        taken.swap(recorded_);
        takeQueued_ = false;
        appended = appended_;
    }
    for (const Recorded& recorded : taken) {
        lines_.push_back(Describe(recorded));
        ++taken_;
        if (lines_.size() > kCapacity) lines_.pop_front();
    }
    // Called unlocked, so the callback may itself call Connect or Disconnect. With 10000 lines
    // held and 3 taken, Lines() stays at 10000 while the callback gets 3.
    if (appended && !taken.empty()) appended(taken.size());
}

TrafficLine TrafficLog::Describe(const Recorded& recorded) {
    // Error starts as true, and discarded bytes, echoes and time-outs keep it.
    TrafficLine line{recorded.when, recorded.kind, recorded.bytes, std::nullopt, true};
    switch (recorded.kind) {
        case Kind::Request: {
            const std::vector<uint8_t>& rtu = recorded.rtu.empty() ? recorded.bytes : recorded.rtu;
            line.frame = veltro9::DescribeRequest(rtu.data(), rtu.size());
            lastRequest_ = line.frame;
            break;
        }
        case Kind::Reply: {
            std::optional<veltro9::RequestRange> request;
            // A Modbus read reply carries no register address, so the range comes from the last
            // request described.
            if (lastRequest_) request = veltro9::RequestRange{lastRequest_->first, lastRequest_->last};
            line.frame = veltro9::DescribeReply(recorded.bytes.data(), recorded.bytes.size(), request);
            break;
        }
        case Kind::Discarded:
        case Kind::Echo:
            break;
        case Kind::Timeout:
            line.frame = lastRequest_;
            break;
    }
    // A time-out's frame is the request it ends; taking that frame's error state would clear the
    // time-out's own mark.
    if (line.frame && recorded.kind != Kind::Timeout) line.error = line.frame->IsError();
    return line;
}
