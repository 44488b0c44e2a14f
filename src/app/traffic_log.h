#pragma once
// The traffic log: every request and reply with its time, direction, bytes and meaning. Frames
// are recorded on whichever thread sees them (the sender's, the serial I/O thread) and described
// in order on the UI thread; the log keeps the last kCapacity lines.

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "modbus/traffic_meaning.h"

class UiRelay;

enum class TrafficDirection { Sent, Received, None };

struct TrafficLine {
    qint64 msecsSinceEpoch;
    TrafficDirection direction;
    std::vector<uint8_t> bytes;
    QString meaning;
    bool error;

    // "12:00:01.123  发送  读 R40–R57 电机参数  01 03 00 28 00 12 45 CF"
    QString Text() const;
};

class TrafficLog {
public:
    static constexpr size_t kCapacity = 10000;

    // Any thread.
    void RecordSent(const uint8_t* bytes, size_t length);
    // A cut reply (`frame`), or bytes thrown away unanswered.
    void RecordReceived(const uint8_t* bytes, size_t length, bool frame);
    void RecordTimeout();

    // UI thread: new lines are described there, and `appended` is told how many came.
    void Connect(std::shared_ptr<UiRelay> relay, std::function<void(size_t added)> appended);
    void Disconnect();
    // UI thread: takes what was recorded since, as Connect's hand-over does.
    void TakeRecorded();
    const std::deque<TrafficLine>& Lines() const { return lines_; }

private:
    enum class Kind { Request, Reply, Discarded, Timeout };
    struct Recorded {
        qint64 when;
        Kind kind;
        std::vector<uint8_t> bytes;
    };
    void Record(Kind kind, const uint8_t* bytes, size_t length);
    TrafficLine Describe(const Recorded& recorded);

    std::mutex mutex_;  // guards the members up to lines_
    std::deque<Recorded> recorded_;
    bool takeQueued_ = false;
    std::shared_ptr<UiRelay> relay_;
    std::function<void(size_t)> appended_;

    // UI thread only.
    std::deque<TrafficLine> lines_;
    std::optional<veltro9::RequestRange> lastRequest_;
};

// The one-line meaning of a frame, as the log shows it.
QString TrafficMeaningText(const veltro9::FrameMeaning& meaning);
