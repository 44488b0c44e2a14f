#include "driver_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "device/response.h"
#include "modbus/address_probe.h"
#include "modbus/crc.h"
#include "exit_status.h"
#include "modbus/frames.h"
#include "modbus/receive_assembly.h"
#include "open_problem.h"
#include "link/line_codes.h"
#include "link/network_address.h"
#include "link/port_name.h"

#include <QCoreApplication>
#include <cstdio>

namespace veltro9::cli {
namespace {

constexpr size_t kRequestBytes = 8;           // 0x03 and 0x06 requests, every acknowledgement
// A dropped gateway connection is tried again a few times a second, for the link's window.
constexpr int kReconnectPauseMs = 100;

size_t ReadReplyBytes(uint16_t count) { return 5u + 2u * count; }
std::string CountOfBytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }
size_t WriteRequestBytes(uint16_t count) { return 9u + 2u * count; }

// A baud that the table does not list is no error here: it gets the adapter's default code.
int32_t BaudCodeOf(int32_t baud) {
    for (const BaudCodeRow& row : kBaudCodes)
        if (row.baud == baud) return row.code;
    return kBaudCodeAdapterDefault;
}

}  // namespace

// Request and reply both count as time on the wire: reading 10 registers allows for 8 + 25 = 33
// bytes, plus the allowance for the driver to answer.
int ReplyTimeoutMs(const LineSetting& line, size_t requestBytes, size_t replyBytes, int allowanceMs) {
    return ReadingWireMs(line, requestBytes + replyBytes) + allowanceMs;
}

// The allowance grows with the character time on a slow line, and the floor holds on a fast one.
int ScanAllowanceMs(const LineSetting& line) {
    return std::max(kScanAllowanceFloorMs, ReadingWireMs(line, kScanAllowanceCharacters));
}

int ScanTurnaroundMs(const LineSetting& line) {
    return std::max(kScanTurnaroundMs, ReadingWireMs(line, kScanAllowanceCharacters));
}

int ScanFirstByteMs(const LineSetting& line) {
    return ReadingWireMs(line, kRequestBytes + 1) + ScanTurnaroundMs(line);
}

DriverLink::DriverLink(Settings settings, Trace* trace)
    : settings_(std::move(settings)), trace_(trace), network_(IsNetworkPort(settings_.port)) {
    usart_.Port = settings_.port;
    communication_.Attach(library_, usart_, image_);
    communication_.DeviceAddress = settings_.address;
    // Taken before the write: the library frames the request as it writes it.
    communication_.OnSent = [this](const std::vector<uint8_t>& request) {
        sentOnWire_ = library_.OnTheWire(settings_.port, request);
    };
    ChangeAllowance(settings_.allowanceMs);
}

// The late-reply allowance is the time a driver may take beyond the wire: after a time-out the
// line must have been quiet that long before the next request goes.
void DriverLink::ChangeAllowance(int allowanceMs) {
    settings_.allowanceMs = allowanceMs;
    ChangeLateReplyAllowance(allowanceMs);
}

void DriverLink::ChangeLateReplyAllowance(int allowanceMs) {
    communication_.Quiet.SetLateReplyAllowance(std::chrono::milliseconds(allowanceMs));
}

// Closed first: the receive notification uses the master, which goes before the USART would
// close the port.
DriverLink::~DriverLink() { ClosePort(); }

void DriverLink::ClosePort() {
    usart_.PortOpen = 0;
    library_.Close(settings_.port);
}

// A gateway's line is set on the gateway: its settings here would say nothing.
std::string DriverLink::Where() const {
    const std::string line = network_ ? "" : DescribeLine(settings_.line) + ", ";
    return "port " + settings_.port + ", " + line + "address " + std::to_string(settings_.address);
}

namespace {

// What is wrong with a network port's address, or why its gateway cannot be reached.
void RefuseNetworkPort(const std::string& port, NetworkLibrary& network, bool addressOnly) {
    // Open calls this twice. With addressOnly it returns when the address parses, and otherwise
    // throws a usage failure; after a failed open it throws in either case, with the gateway's own
    // error when the address is good.
    const NetworkAddressParse parse = ParseNetworkAddress(port);
    if (!parse.address) {
        const QString why = QCoreApplication::translate("NetworkPort", AddressProblemText(parse.problem));
        throw Failure(ExitStatus::Usage,
                      "port " + port + ": " + why.toStdString() +
                          " (rtu+tcp://HOST:PORT through an RTU-over-TCP gateway, tcp://HOST:PORT[/UNIT] for Modbus TCP)");
    }
    if (addressOnly) return;
    throw Failure(ExitStatus::PortError, "cannot reach the gateway at " + parse.address->HostAndPort() + " (port " +
                                             port + "): " + network.OpenError(port));
}

}  // namespace

void DriverLink::Open() {
    const std::string& port = settings_.port;
    if (network_) RefuseNetworkPort(port, library_.Network(), true);
    if (library_.Open(port) != 0) {
        if (network_) RefuseNetworkPort(port, library_.Network(), false);
        throw Failure(ExitStatus::PortError, OpenProblem(port));
    }
    usart_.PortOpen = 1;
    ChangeLine(settings_.line);
    // A reply left on the line by an earlier run (its request timed out there) is no answer to ours.
    const int32_t waiting = communication_.ClearLineAtOpen(port);
    if (waiting > 0) {
        discarded_ += uint64_t(waiting);
        if (trace_) trace_->Note(CountOfBytes(size_t(waiting)) + " waiting in the port at open, discarded");
    }
    library_.SetReceiveNotification(
        port,
        [this](int32_t) {
            ReceiveNotify(
                usart_, communication_, library_, usart_.Port, {},
                [this](const uint8_t* bytes, size_t length, bool frame) { KeepStrayBytes(bytes, length, frame); },
                [this](ReplyFrame reply) { KeepReply(std::move(reply.bytes)); });
        },
        0);
}

std::string DriverLink::Reopen() {
    ClosePort();
    try {
        Open();
        return "";
    } catch (const Failure& failure) {
        ClosePort();  // an open cut short would leave the port "already open" for the next try
        return failure.what();
    }
}

void DriverLink::ChangeLine(const LineSetting& line) {
    settings_.line = line;
    // The master keeps the line's silences from these; the line-mode word whole in one code.
    usart_.BaudCode = uint16_t(BaudCodeOf(line.baud));
    usart_.ParityCode = uint16_t(line.lineMode);
    usart_.DataBitsCode = 0;
    usart_.StopBitsCode = 0;
    if (library_.SetLine(settings_.port, BaudCodeOf(line.baud), line.lineMode) != 0)
        throw Failure(ExitStatus::PortError, "cannot set " + DescribeLine(line) + " on port " + settings_.port);
}

// Changes only this side, and sends nothing. Both copies must agree: one is for the communication,
// the other for messages, for judging stray bytes and for NoteIdentity.
void DriverLink::ChangeAddress(uint8_t address) {
    settings_.address = address;
    communication_.DeviceAddress = address;
}

// A frame posted after its request timed out would otherwise pass for the next one's reply.
std::optional<Bytes> DriverLink::AwaitReply(int timeoutMs) {
    std::unique_lock<std::mutex> lock(replyLock_);
    replyCame_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return reply_.has_value(); });
    return std::exchange(reply_, std::nullopt);
}

void DriverLink::KeepReply(Bytes reply) {
    {
        std::lock_guard<std::mutex> lock(replyLock_);
        if (reply_) return;
        reply_ = std::move(reply);
    }
    replyCame_.notify_all();
}

std::optional<Bytes> DriverLink::TakeReply() {
    std::lock_guard<std::mutex> lock(replyLock_);
    return std::exchange(reply_, std::nullopt);
}

// Only a short copy under a lock of its own: the assembly calls this under the transaction lock.
void DriverLink::KeepStrayBytes(const uint8_t* bytes, size_t length, bool frame) {
    // Whole frames are fetched by AwaitReply from communication_.Frame, so keeping them here too
    // would report a good reply as stray.
    if (frame) return;
    std::lock_guard<std::mutex> lock(strayLock_);
    stray_.insert(stray_.end(), bytes, bytes + length);
}

Bytes DriverLink::TakeStrayBytes() {
    std::lock_guard<std::mutex> lock(strayLock_);
    Bytes taken;
    taken.swap(stray_);
    return taken;
}

namespace {

// Where a whole frame with a good CRC starts in the bytes, and how long it is.
std::optional<std::pair<size_t, size_t>> FindFrame(const Bytes& bytes) {
    // Each offset is tried with its own byte as the address, so a reply from any address is found.
    // Three bytes of noise before an 8-byte acknowledgement give {3, 8}, if no earlier offset
    // passes the CRC. Four bytes is the least a frame can have: address, function and CRC.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        const Assessment frame = AssessHeldBytes(bytes.data() + at, bytes.size() - at, bytes[at]);
        if (frame.kind == Assessment::Kind::Complete && CrcHolds(bytes.data() + at, frame.length))
            return std::pair{at, frame.length};
    }
    return std::nullopt;
}

}  // namespace

// With address 5 expected, 10 bytes that hold an 8-byte frame from 5 read "a reply lost in 2 bytes
// of noise"; the same frame from 7 reads "reply from address 7, expected 5, with 2 bytes of
// noise". Callers pass at least one byte.
std::string DescribeStrayBytes(const Bytes& bytes, uint8_t expectedAddress) {
    const auto frame = FindFrame(bytes);
    if (!frame) return CountOfBytes(bytes.size()) + (bytes.size() == 1 ? " that is no reply" : " that are no reply");
    const uint8_t address = bytes[frame->first];
    if (address == expectedAddress && bytes.size() == frame->second) return "a whole reply that came late";
    std::string text = address == expectedAddress
                           ? "a reply lost in " + CountOfBytes(bytes.size() - frame->second) + " of noise"
                           : "reply from address " + std::to_string(address) + ", expected " +
                                 std::to_string(expectedAddress);
    if (address != expectedAddress && bytes.size() > frame->second)
        text += ", with " + CountOfBytes(bytes.size() - frame->second) + " of noise";
    return text;
}

void DriverLink::EndUnansweredRequest() {
    {
        std::lock_guard<std::mutex> lock(communication_.TransactionLock);
        communication_.Busy = 0;
    }
    communication_.NoteTimeout();
}

// Waits for the line's silence (after a time-out: for the late reply to come and go), then throws
// away what came meanwhile, a late reply included, and says so.
void DriverLink::DiscardBeforeRequest() {
    communication_.Quiet.WaitUntilQuiet();
    const bool afterTimeOut = communication_.Quiet.AfterTimeOut();
    const std::optional<Bytes> lateReply = TakeReply();
    const size_t late = lateReply ? lateReply->size() : 0;
    const size_t stray = TakeStrayBytes().size();
    if (late + stray == 0) return;
    discarded_ += late + stray;
    if (trace_)
        trace_->Note(CountOfBytes(late + stray) + " discarded" + (afterTimeOut ? ": they came after the time-out" : "") +
                     " (" + std::to_string(discarded_) + " since the port was opened)");
}

// A one-register write's acknowledgement is a copy of it, and so is an adapter's echo: once a
// port, what follows within the reply's time (in the same read or after it) tells which it was.
void DriverLink::TellEchoFromAcknowledgement(Bytes& reply, Bytes& stray, int timeoutMs) {
    if (stray.empty()) {
        if (std::optional<Bytes> second = AwaitReply(timeoutMs)) stray = std::move(*second);
        const Bytes later = TakeStrayBytes();
        stray.insert(stray.end(), later.begin(), later.end());
    }
    const auto frame = FindFrame(stray);
    if (!frame || frame->first != 0) return;
    ++communication_.EchoesSkipped;
    reply.assign(stray.begin(), stray.begin() + long(frame->second));
    stray.erase(stray.begin(), stray.begin() + long(frame->second));
}

void DriverLink::SayEchoOnce() {
    if (echoSaid_ || communication_.EchoesSkipped.load() == 0) return;
    echoSaid_ = true;
    const std::string text = "the adapter on " + settings_.port + " gives back what it sends (an echo); the echo is skipped";
    if (trace_) trace_->Note(text);
}

// A timeout set by the user wins over everything. A gateway's wait follows the median of measured
// round trips, as the byte counts say little about a network; a serial line's is computed from the
// byte counts.
int DriverLink::TimeoutFor(size_t requestBytes, size_t replyBytes) const {
    if (settings_.timeoutMs > 0) return settings_.timeoutMs;
    if (network_) return NetworkTimeoutMs(kNetworkTimeoutBaseMs, roundTrips_.Median());
    return ReplyTimeoutMs(settings_.line, requestBytes, replyBytes, settings_.allowanceMs);
}

// A negative count of waiting bytes is the library's sign that the port is gone; zero only means
// that nothing has arrived.
bool DriverLink::PortLost() { return library_.WaitingCount(settings_.port) < 0; }

// A gateway restarted, or another client took it over: the connection is made again, as a
// re-plugged adapter would be opened again, and said once on the standard error. Once an outage:
// a gateway shutting down may still take a connection and drop it before any reply.
void DriverLink::ReconnectOrFail() {
    const std::string& port = settings_.port;
    ClosePort();
    if (!dropSaid_) std::fprintf(stderr, "veltro9-cli: the connection to %s dropped; connecting again\n", port.c_str());
    dropSaid_ = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(reconnectWindowMs_);
    while (true) {
        try {
            Open();
            return;
        } catch (const Failure&) {
            // An open that got as far as the library's (a gateway that took the connection and
            // dropped it at once) would leave the port open, and every later try "already open".
            ClosePort();
            if (std::chrono::steady_clock::now() >= limit)
                throw Failure(ExitStatus::PortError, "the connection to " + port + " dropped and could not be made again: " +
                                                         library_.Network().OpenError(port));
            std::this_thread::sleep_for(std::chrono::milliseconds(kReconnectPauseMs));
        }
    }
}

template <typename Send>
DriverLink::Exchange DriverLink::Transact(Send send, size_t requestBytes, size_t replyBytes, int tries) {
    const int timeoutMs = TimeoutFor(requestBytes, replyBytes);
    Exchange exchange;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (network_ && PortLost()) ReconnectOrFail();
        DiscardBeforeRequest();
        const auto sent = std::chrono::steady_clock::now();
        lastSent_ = sent;
        const Bytes request = send();
        if (trace_) trace_->Sent(request, sentOnWire_);
        const bool firstByteFirst = firstByteMs_ > 0 && firstByteMs_ < timeoutMs;
        std::optional<Bytes> reply = AwaitReply(firstByteFirst ? firstByteMs_ : timeoutMs);
        const bool begun = !firstByteFirst || reply || communication_.Quiet.HeardSince(sent);
        if (!reply && firstByteFirst && begun) reply = AwaitReply(timeoutMs - firstByteMs_);
        Bytes stray = TakeStrayBytes();
        if (reply && *reply == request && !echoKnownOrNot_) TellEchoFromAcknowledgement(*reply, stray, timeoutMs);
        SayEchoOnce();
        if (reply) {
            roundTrips_.Add(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent));
            dropSaid_ = false;
        }
        if (!reply) {
            EndUnansweredRequest();
            if (network_ && PortLost()) {
                if (trace_) trace_->Note("the connection dropped");
                continue;  // made again before the next try
            }
            if (PortLost()) throw Failure(ExitStatus::PortError, "port " + settings_.port + " was lost");
            if (!stray.empty()) {
                exchange.outcome = Outcome::Stray;
                exchange.stray = DescribeStrayBytes(stray, settings_.address);
                if (trace_) trace_->Stray(stray, exchange.stray);
                continue;
            }
            if (trace_)
                trace_->Note(begun ? "no answer within " + std::to_string(timeoutMs) + " ms"
                                   : "no reply begun within " + std::to_string(firstByteMs_) + " ms");
            exchange.outcome = Outcome::Silent;
            continue;
        }
        if (trace_ && !stray.empty()) trace_->Stray(stray, DescribeStrayBytes(stray, settings_.address));
        if (trace_) trace_->Received(*reply);
        echoKnownOrNot_ = true;
        besideReply_ = stray;
        exchange.reply = *reply;
        const ReplyKind kind = ClassifyReply(reply->data(), reply->size(), expectedCount_);
        const uint8_t function = (*reply)[1];
        if (kind == ReplyKind::DeviceError && function == (expectedFunction_ | 0x80)) {
            exchange.outcome = Outcome::Refused;
            return exchange;
        }
        const bool matches =
            (kind == ReplyKind::ReadReply && function == expectedFunction_ && (*reply)[2] == 2 * expectedCount_) ||
            (kind == ReplyKind::WriteAck && function == expectedFunction_ &&
             ((*reply)[2] << 8 | (*reply)[3]) == expectedStart_);
        exchange.outcome = matches ? Outcome::Good : Outcome::Broken;
        if (matches) return exchange;
    }
    return exchange;
}

// What a Modbus TCP gateway sent that was not taken: a silence may be replies dropped.
std::string DriverLink::DroppedNote() {
    const uint64_t dropped = DroppedReplies();
    if (dropped == 0) return "";
    return "; " + std::to_string(dropped) + (dropped == 1 ? " reply" : " replies") +
           " dropped: to an earlier request or behind a broken Modbus TCP header";
}

namespace {

std::string Milliseconds(std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", double(time.count()) / 1000.0);
    return text;
}

constexpr size_t kRoundTripsForANote = 10;

}  // namespace

std::string DriverLink::LatencyNote(uint16_t count) const {
    if (network_ || roundTrips_.Count() < kRoundTripsForANote) return "";
    const auto wire = std::chrono::microseconds(
        int64_t(kRequestBytes + ReadReplyBytes(count)) * BitsPerCharacter(settings_.line.lineMode) * 1000000 /
        std::max(settings_.line.baud, 1));
    const auto beyond = LatencyBeyondTheLine(roundTrips_.Median(), wire);
    if (!beyond) return "";
    return "readings are limited by the adapter, not the line: a round trip takes " +
           Milliseconds(roundTrips_.Median()) + " where the line needs " + Milliseconds(wire) + " (" +
           Milliseconds(*beyond) +
           " more: a USB adapter handing bytes on in batches, its latency timer, or a driver slow to answer)";
}

template <typename Send>
Bytes DriverLink::TransactOrFail(Send send, size_t requestBytes, size_t replyBytes, const char* what) {
    const Exchange exchange = Transact(send, requestBytes, replyBytes, settings_.retries + 1);
    const std::string tries = std::to_string(settings_.retries + 1) + (settings_.retries == 0 ? " try" : " tries") +
                              " of " + std::to_string(TimeoutFor(requestBytes, replyBytes)) + " ms";
    switch (exchange.outcome) {
        case Outcome::Good:
            return exchange.reply;
        case Outcome::Silent:
            // The time-out was sized from the line alone: a slower driver is told how to wait for it.
            throw Failure(ExitStatus::NoAnswer, std::string("no answer from the driver to ") + what + " (" + Where() +
                                                    ", " + tries + DroppedNote() +
                                                    (settings_.timeoutMs == 0 ? "; a slower driver needs --timeout MS" : "") +
                                                    ")");
        case Outcome::Broken:
            throw Failure(ExitStatus::BadReply,
                          std::string("no good reply from the driver to ") + what + " (" + Where() + ", " + tries +
                              "; last: " + DescribeReply(exchange.reply) + ")");
        case Outcome::Stray:
            throw Failure(ExitStatus::BadReply, std::string("no good reply from the driver to ") + what + " (" +
                                                    Where() + ", " + tries + "; last: " + exchange.stray + ")");
        case Outcome::Refused:
            throw Refusal(ExitStatus::BadReply, std::string("the driver refused ") + what + " (" + Where() + "): " +
                                                    DescribeReply(exchange.reply));
    }
    return {};
}

void DriverLink::Read(uint16_t start, uint16_t count) {
    expectedFunction_ = kReadHoldingRegisters;
    expectedStart_ = start;
    expectedCount_ = count;
    const std::string what = count == 1 ? "reading R" + std::to_string(start)
                                        : "reading " + std::to_string(count) + " registers from R" + std::to_string(start);
    const Bytes reply = TransactOrFail([&] { return communication_.SendReadRegisters(start, count); },
                                       kRequestBytes, ReadReplyBytes(count), what.c_str());
    StoreReadReply(reply.data(), reply.size(), start, count, image_, nullptr);
    NoteIdentity(start, count);
}

void DriverLink::Write(uint16_t start, uint16_t count) {
    expectedFunction_ = kWriteMultipleRegisters;
    expectedStart_ = start;
    expectedCount_ = count;
    const std::string what = "writing " + std::to_string(count) + " registers at R" + std::to_string(start);
    const LoggedWrite logged(writeLog_, *this, kWriteMultipleRegisters, start, count);
    TransactOrFail([&] { return communication_.SendWriteRegisters(start, count); }, WriteRequestBytes(count),
                   kRequestBytes, what.c_str());
}

void DriverLink::WriteSingle(uint16_t address) {
    expectedFunction_ = kWriteSingleRegister;
    expectedStart_ = address;
    expectedCount_ = 1;
    const std::string what = "writing R" + std::to_string(address);
    const LoggedWrite logged(writeLog_, *this, kWriteSingleRegister, address, 1);
    TransactOrFail([&] { return communication_.SendWriteRegister(address); }, kRequestBytes, kRequestBytes,
                   what.c_str());
}

// Only a read that covers the whole device information block counts; a partial overlap does not.
// The address is recorded with it, so after ChangeAddress the identity can be seen to belong to
// another address.
void DriverLink::NoteIdentity(uint16_t start, uint16_t count) {
    if (start <= blocks::kDeviceInfo.start && start + count >= blocks::kDeviceInfo.start + blocks::kDeviceInfo.count)
        identityOf_ = settings_.address;
}

bool DriverLink::Probe(uint16_t start, uint16_t count, std::string* broken, int tries) {
    expectedFunction_ = kReadHoldingRegisters;
    expectedStart_ = start;
    expectedCount_ = count;
    const Exchange exchange =
        Transact([&] { return communication_.SendReadRegisters(start, count); }, kRequestBytes, ReadReplyBytes(count),
                 tries);
    if (broken && exchange.outcome == Outcome::Broken) *broken = DescribeReply(exchange.reply);
    if (broken && exchange.outcome == Outcome::Stray) *broken = exchange.stray;
    if (exchange.outcome != Outcome::Good) return false;
    StoreReadReply(exchange.reply.data(), exchange.reply.size(), start, count, image_, nullptr);
    NoteIdentity(start, count);
    return true;
}

bool DriverLink::AddressTaken(uint8_t address) {
    const uint8_t own = settings_.address;
    ChangeAddress(address);
    expectedFunction_ = kReadHoldingRegisters;
    expectedStart_ = blocks::kDeviceInfo.start;
    expectedCount_ = blocks::kDeviceInfo.count;
    AddressProbe probe;
    try {
        while (!probe.Done()) {
            const Exchange exchange = Transact(
                [&] { return communication_.SendReadRegisters(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count); },
                kRequestBytes, ReadReplyBytes(blocks::kDeviceInfo.count), 1);
            probe.Tried(exchange.outcome != Outcome::Silent);
        }
    } catch (...) {
        ChangeAddress(own);
        throw;
    }
    ChangeAddress(own);
    return probe.Taken();
}

// Meant for after a good exchange and before the next request, which would discard the stray
// bytes. It waits for one more frame, then joins the bytes that came beside the first reply with
// later ones, in order of arrival. An empty text means that nothing followed.
std::string DriverLink::WhatFollowed(int quietMs) {
    std::optional<Bytes> second = AwaitReply(quietMs);
    Bytes stray = std::move(besideReply_);
    // A moved-from vector has no promised content; clearing it keeps a second call from reporting
    // the same bytes.
    besideReply_.clear();
    const Bytes later = TakeStrayBytes();
    if (trace_ && second) trace_->Received(*second);
    // Only the later bytes are traced, as Transact has already traced those beside the reply.
    if (trace_ && !later.empty()) trace_->Stray(later, DescribeStrayBytes(later, settings_.address));
    stray.insert(stray.end(), later.begin(), later.end());
    // The second reply, whether it came on its own or in one piece with the first.
    const auto frame = FindFrame(stray);
    // The bytes count as a second reply only when the frame fills them exactly; with any noise
    // around it they are described as stray.
    if (!second && frame && frame->first == 0 && frame->second == stray.size()) second = stray;
    if (second) return "a good reply, then a second one: " + DescribeReply(*second);
    if (stray.empty()) return "";
    return "a good reply, then " + DescribeStrayBytes(stray, settings_.address);
}

}  // namespace veltro9::cli
