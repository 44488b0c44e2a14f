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

// One thing that happened on the line. It keeps the facts, not their words: its texts are made in
// the language of the moment they are shown, so lines from before a language switch follow it.
struct TrafficLine {
    enum class Event : uint8_t { Request, Reply, Discarded, Timeout, Echo };

    qint64 msecsSinceEpoch;
    Event event;
    std::vector<uint8_t> bytes;
    // The frame's meaning; for a time-out, the request it ends (none before the first request).
    std::optional<veltro9::FrameMeaning> frame;
    bool error;

    TrafficDirection Direction() const;
    // "读 R40–R57 电机参数", "超时：读 R8–R23 实时状态", "无法识别，已丢弃"
    QString Meaning() const;
    // "12:00:01.123  发送  读 R40–R57 电机参数  01 03 00 28 00 12 45 CF"
    QString Text() const;
};

class TrafficLog {
public:
    static constexpr size_t kCapacity = 10000;

    // Any thread.
    void RecordSent(const uint8_t* bytes, size_t length);
    // A request that left framed anew (a Modbus TCP gateway's MBAP frame): the bytes shown are the
    // ones sent, the meaning is the RTU frame's.
    void RecordSent(const std::vector<uint8_t>& rtu, const std::vector<uint8_t>& sent);
    // A cut reply (`frame`), or bytes thrown away unanswered.
    void RecordReceived(const uint8_t* bytes, size_t length, bool frame);
    void RecordTimeout();
    // The adapter gave back the request before its reply (said once; the copy was skipped).
    void RecordEcho(const uint8_t* bytes, size_t length);

    // UI thread: new lines are described there, and `appended` is told how many came.
    void Connect(std::shared_ptr<UiRelay> relay, std::function<void(size_t added)> appended);
    void Disconnect();
    // UI thread: takes what was recorded since, as Connect's hand-over does.
    void TakeRecorded();
    const std::deque<TrafficLine>& Lines() const { return lines_; }
    // How many lines were ever taken in, the ones that left included.
    uint64_t Taken() const { return taken_; }

private:
    using Kind = TrafficLine::Event;
    struct Recorded {
        qint64 when;
        Kind kind;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> rtu;  // the frame a request's meaning is read from, when not `bytes`
    };
    void Record(Kind kind, const uint8_t* bytes, size_t length, std::vector<uint8_t> rtu = {});
    TrafficLine Describe(const Recorded& recorded);

    std::mutex mutex_;  // guards the members up to lines_
    std::deque<Recorded> recorded_;
    bool takeQueued_ = false;
    std::shared_ptr<UiRelay> relay_;
    std::function<void(size_t)> appended_;

    // UI thread only.
    std::deque<TrafficLine> lines_;
    uint64_t taken_ = 0;
    std::optional<veltro9::FrameMeaning> lastRequest_;
};

// The one-line meaning of a frame, as the log shows it.
QString TrafficMeaningText(const veltro9::FrameMeaning& meaning);
