/*
 * Names Modbus frames in words and keeps them as a bounded list of log lines. The tables at the
 * top map register ranges, exception codes and frame kinds to translatable texts, which
 * TrafficMeaningText combines. Record stores raw bytes under the mutex on the calling thread;
 * TakeRecorded later moves them out and has Describe turn them into lines in the order they came.
 * A line's meaning is fixed as text at that point, while Text translates the direction word on
 * each call.
 */
#include "traffic_log.h"

#include <QCoreApplication>
#include <QDateTime>

#include "device/register_map.h"
#include "modbus/crc.h"
#include "worker_handoff.h"

namespace {

using veltro9::FrameMeaning;
using veltro9::RegisterBlock;
namespace blocks = veltro9::blocks;

// Must match the context in the QT_TRANSLATE_NOOP marks of the tables below, because Tr looks
// their texts up under this name.
constexpr char kContext[] = "TrafficLog";

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// Smaller blocks first: a range is named after the first block that holds all of it.
struct BlockName {
    RegisterBlock block;
    const char* name;
};
const BlockName kBlockNames[] = {
    {blocks::kDeviceInfo, QT_TRANSLATE_NOOP("TrafficLog", "设备信息")},
    {blocks::kLiveStatus, QT_TRANSLATE_NOOP("TrafficLog", "实时状态")},
    {{veltro9::kStopCommandRegister, 1}, QT_TRANSLATE_NOOP("TrafficLog", "停止命令")},
    {{veltro9::kRunTargetRegister, 2}, QT_TRANSLATE_NOOP("TrafficLog", "运行目标")},
    {{veltro9::kPhaseLearningRegister, 1}, QT_TRANSLATE_NOOP("TrafficLog", "相序学习")},
    {blocks::kMotor, QT_TRANSLATE_NOOP("TrafficLog", "电机参数")},
    {blocks::kSystem, QT_TRANSLATE_NOOP("TrafficLog", "系统参数")},
    {blocks::kPid, QT_TRANSLATE_NOOP("TrafficLog", "PID 参数")},
    {blocks::kRs485, QT_TRANSLATE_NOOP("TrafficLog", "RS485 参数")},
    {blocks::kCan, QT_TRANSLATE_NOOP("TrafficLog", "CAN 参数")},
    {blocks::kCommunicationPage, QT_TRANSLATE_NOOP("TrafficLog", "通讯参数")},
};

struct ExceptionName {
    uint8_t code;
    const char* name;
};
// Modbus exception codes. A code without a row, such as 0x07 or 0x09, is still shown by
// ExceptionText, as the number alone.
const ExceptionName kExceptionNames[] = {
    {0x01, QT_TRANSLATE_NOOP("TrafficLog", "非法功能")},
    {0x02, QT_TRANSLATE_NOOP("TrafficLog", "非法地址")},
    {0x03, QT_TRANSLATE_NOOP("TrafficLog", "非法数据值")},
    {0x04, QT_TRANSLATE_NOOP("TrafficLog", "从站设备故障")},
    {0x05, QT_TRANSLATE_NOOP("TrafficLog", "已确认，处理中")},
    {0x06, QT_TRANSLATE_NOOP("TrafficLog", "从站设备忙")},
    {0x08, QT_TRANSLATE_NOOP("TrafficLog", "存储奇偶校验错误")},
    {0x0A, QT_TRANSLATE_NOOP("TrafficLog", "网关路径不可用")},
    {0x0B, QT_TRANSLATE_NOOP("TrafficLog", "网关目标设备无响应")},
};

// The meaning texts by kind; %1 the registers, %2 the block's name.
struct KindText {
    FrameMeaning::Kind kind;
    const char* text;
};
// Only kinds that speak of registers belong here, since each text takes a range and a block name.
// TrafficMeaningText handles the other kinds after searching this table.
const KindText kKindTexts[] = {
    {FrameMeaning::Kind::ReadRequest, QT_TRANSLATE_NOOP("TrafficLog", "读 %1 %2")},
    {FrameMeaning::Kind::WriteRequest, QT_TRANSLATE_NOOP("TrafficLog", "写 %1 %2")},
    {FrameMeaning::Kind::ReadReply, QT_TRANSLATE_NOOP("TrafficLog", "返回 %1 %2")},
    {FrameMeaning::Kind::WriteAck, QT_TRANSLATE_NOOP("TrafficLog", "确认 %1 %2")},
};

// A frame from 40 to 57 gives "R40–R57"; one with both ends at 40 gives "R40".
QString RegisterRange(const FrameMeaning& meaning) {
    if (meaning.first == meaning.last) return QStringLiteral("R%1").arg(meaning.first);
    return QStringLiteral("R%1–R%2").arg(meaning.first).arg(meaning.last);
}

QString BlockNameOf(const FrameMeaning& meaning) {
    // Both ends must lie in the same row's block. The first match wins, so a wide row placed early
    // would hide the narrower ones after it; a range that no single row holds gets no name.
    for (const auto& row : kBlockNames)
        if (row.block.Holds(meaning.first) && row.block.Holds(meaning.last)) return Tr(row.name);
    return {};
}

// Pads to two digits, then raises the case: 10 becomes "0A".
QString Hex2(uint8_t value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// Code 0x02 gives "异常 02 非法地址", while 0x07 has no name and gives "异常 07".
QString ExceptionText(uint8_t code) {
    for (const auto& row : kExceptionNames)
        if (row.code == code) return Tr("异常 %1 %2").arg(Hex2(code), Tr(row.name));
    return Tr("异常 %1").arg(Hex2(code));
}

QString DirectionText(TrafficDirection direction) {
    switch (direction) {
        case TrafficDirection::Sent:
            return Tr("发送");
        case TrafficDirection::Received:
            return Tr("接收");
        case TrafficDirection::None:
            break;
    }
    return QStringLiteral("——");
}

}  // namespace

QString TrafficMeaningText(const FrameMeaning& meaning) {
    // A range without a block name leaves a space at the end of the text, which trimmed() removes.
    for (const auto& row : kKindTexts)
        if (row.kind == meaning.kind) return Tr(row.text).arg(RegisterRange(meaning), BlockNameOf(meaning)).trimmed();
    if (meaning.kind == FrameMeaning::Kind::Exception) return ExceptionText(meaning.exceptionCode);
    if (meaning.kind == FrameMeaning::Kind::CrcError) return Tr("CRC 错误");
    // What is left is neither a register frame, an exception nor a checksum error, so only its
    // function code can be told.
    return Tr("功能码 %1").arg(Hex2(meaning.function));
}

QString TrafficLine::Text() const {
    const QString time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));
    // The meaning before the bytes: it is what the eye runs down, and a long reply's bytes run off
    // the right edge.
    QString line = time + QStringLiteral("  ") + DirectionText(direction) + QStringLiteral("  ") + meaning;
    // A time-out has no bytes, so its line ends with the meaning.
    if (!bytes.empty())
        line += QStringLiteral("  ") +
                QString::fromStdString(veltro9::FormatHexBytes(bytes.data(), static_cast<uint16_t>(bytes.size())))
                    .trimmed();
    return line;
}

void TrafficLog::RecordSent(const uint8_t* bytes, size_t length) { Record(Kind::Request, bytes, length); }

void TrafficLog::RecordReceived(const uint8_t* bytes, size_t length, bool frame) {
    Record(frame ? Kind::Reply : Kind::Discarded, bytes, length);
}

void TrafficLog::RecordTimeout() { Record(Kind::Timeout, nullptr, 0); }

void TrafficLog::Record(Kind kind, const uint8_t* bytes, size_t length) {
    Recorded recorded{QDateTime::currentMSecsSinceEpoch(), kind, {}};
    // RecordTimeout passes a null pointer with length 0, which must not reach assign.
    if (length > 0) recorded.bytes.assign(bytes, bytes + length);
    std::lock_guard<std::mutex> lock(mutex_);
    recorded_.push_back(std::move(recorded));
    // Bounded even while the UI thread takes nothing (a window being closed).
    if (recorded_.size() > kCapacity) recorded_.pop_front();
    if (handoff_ == nullptr || takeQueued_) return;
    // Stays set until TakeRecorded clears it, so a burst of frames asks for one take, not one per
    // frame.
    takeQueued_ = true;
    handoff_->Post([this] { TakeRecorded(); });
}

void TrafficLog::Connect(WorkerHandoff* handoff, std::function<void(size_t)> appended) {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = handoff;
    appended_ = std::move(appended);
}

void TrafficLog::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = nullptr;
    appended_ = nullptr;
}

void TrafficLog::TakeRecorded() {
    std::deque<Recorded> taken;
    std::function<void(size_t)> appended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole queue by swap leaves the describing outside the lock, so threads that
        // record are not held up by it.
        taken.swap(recorded_);
        // Cleared in the same locked step as the swap: a frame recorded later finds it false and
        // can ask for a new take.
        takeQueued_ = false;
        // Copied so that it can be called without the lock; a callback that came back into
        // Disconnect would otherwise lock the same mutex twice.
        appended = appended_;
    }
    for (const Recorded& recorded : taken) {
        lines_.push_back(Describe(recorded));
        // At 10000 lines each new one pushes out the oldest.
        if (lines_.size() > kCapacity) lines_.pop_front();
    }
    // The queue and the lines share the same limit, so the count never exceeds the lines held: the
    // last that many entries are the new ones.
    if (appended && !taken.empty()) appended(taken.size());
}

TrafficLine TrafficLog::Describe(const Recorded& recorded) {
    // Starts as a received error without a meaning. Discarded bytes keep both marks, a time-out
    // changes only the direction, and frames replace the error mark with their own.
    TrafficLine line{recorded.when, TrafficDirection::Received, recorded.bytes, {}, true};
    switch (recorded.kind) {
        case Kind::Request: {
            const FrameMeaning meaning = veltro9::DescribeRequest(recorded.bytes.data(), recorded.bytes.size());
            // Kept until the next request, so replies depend on frames being described in the
            // order they were recorded.
            lastRequest_ = veltro9::RequestRange{meaning.first, meaning.last};
            line.direction = TrafficDirection::Sent;
            line.meaning = TrafficMeaningText(meaning);
            line.error = meaning.IsError();
            break;
        }
        case Kind::Reply: {
            // A Modbus read reply holds values but no register address; the last request's range
            // supplies it, and is empty if no request came first.
            const FrameMeaning meaning =
                veltro9::DescribeReply(recorded.bytes.data(), recorded.bytes.size(), lastRequest_);
            line.meaning = TrafficMeaningText(meaning);
            line.error = meaning.IsError();
            break;
        }
        case Kind::Discarded:
            line.meaning = Tr("无法识别，已丢弃");
            break;
        case Kind::Timeout:
            line.direction = TrafficDirection::None;
            line.meaning = Tr("超时");
            break;
    }
    return line;
}
