#pragma once
// One driver on one serial port, one request at a time: the window's master (COMMUNICATION,
// the receive assembly and the serial library on its I/O thread) driven synchronously, with
// time-outs sized from the line's character time and a number of retries. Through a network
// gateway the time-outs follow the measured round trip instead, and a dropped connection is
// made again before the next try.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "device/register_image.h"
#include "device/register_map.h"
#include "frame_trace.h"
#include "modbus/communication.h"
#include "modbus/round_trip.h"
#include "port_library.h"
#include "link/usart.h"
#include "write_log.h"

namespace veltro9::cli {

// Time for the driver to turn a request round and for a USB adapter's latency, beyond the wire.
inline constexpr int kAnswerAllowanceMs = 30;

// The time to wait for a reply: both frames' wire time on the line plus the allowance.
int ReplyTimeoutMs(const LineSetting& line, size_t requestBytes, size_t replyBytes,
                   int allowanceMs = kAnswerAllowanceMs);

// The scan's allowance, where most addresses never answer: the driver's turn-round counted in
// characters of the line (kScanAllowanceCharacters), and no less than a USB adapter's latency.
inline constexpr int kScanAllowanceCharacters = 24;
inline constexpr int kScanAllowanceFloorMs = 8;
int ScanAllowanceMs(const LineSetting& line);
// A driver's turn-round in a scan: a slow one answers 15 ms late; on a slow line, 24 characters.
inline constexpr int kScanTurnaroundMs = 20;
int ScanTurnaroundMs(const LineSetting& line);
// How long a scan waits for a reply to begin: the request on the wire, the turn-round and the
// reply's first character. A silent address costs no more; a reply that began gets its length.
int ScanFirstByteMs(const LineSetting& line);

class DriverLink {
public:
    struct Settings {
        std::string port;
        LineSetting line;
        uint8_t address = 1;
        int timeoutMs = 0;  // 0: ReplyTimeoutMs with allowanceMs
        int allowanceMs = kAnswerAllowanceMs;
        int retries = 2;
    };

    DriverLink(Settings settings, Trace* trace);
    ~DriverLink();
    DriverLink(const DriverLink&) = delete;
    DriverLink& operator=(const DriverLink&) = delete;

    // Throws Failure(PortError) naming the port and why (missing, no permission: the dialout group;
    // a gateway that cannot be resolved or refuses, by host and port), Failure(Usage) for a
    // malformed network address.
    void Open();
    bool Network() const { return network_; }
    // Replies a Modbus TCP gateway sent to earlier requests, or behind a broken header, that were
    // dropped since the port was opened; always 0 on other ports.
    uint64_t DroppedReplies() { return network_ ? library_.Network().DroppedReplies(settings_.port) : 0; }
    std::string DroppedNote();
    // On a serial port, once enough round trips of reads of `count` registers were measured: ""
    // when the line explains them, else that the readings are limited by the adapter (or the
    // driver's turn-round), with the figures.
    std::string LatencyNote(uint16_t count) const;
    void ChangeLine(const LineSetting& line);
    // Closes the port and opens it again once (a restarted simulator behind a fixed link, a
    // re-plugged adapter, a gateway back up); "" when it is open again, else why not.
    std::string Reopen();
    // How long a dropped gateway connection is tried again before a request fails (default 3 s).
    void ChangeReconnectWindow(int windowMs) { reconnectWindowMs_ = windowMs; }
    void ChangeAllowance(int allowanceMs);
    // After a time-out the line must be quiet this long before the next request (default: the
    // allowance).
    void ChangeLateReplyAllowance(int allowanceMs);
    // 0: none; else a reply must have begun within it, and only a begun one is awaited further.
    void ChangeFirstByteTimeout(int timeoutMs) { firstByteMs_ = timeoutMs; }
    // Bytes thrown away since the port was opened: waiting at open, or come after a time-out or
    // beside a reply, none of them an answer to the request then outstanding.
    uint64_t DiscardedBytes() const { return discarded_; }
    void ChangeAddress(uint8_t address);

    // Each reads or writes through Image() and throws Failure: NoAnswer after every try went
    // unanswered, BadReply for a refusal (exception) or when every reply was broken, PortError
    // when the port is lost.
    void Read(uint16_t start, uint16_t count);
    void Write(uint16_t start, uint16_t count);  // 0x10, the image's values
    void WriteSingle(uint16_t address);          // 0x06, the image's value

    // One try, no failure: true when a good reply came. For the scan, which also wants to know
    // when broken bytes came instead (`broken` says what they were).
    bool Probe(uint16_t start, uint16_t count, std::string* broken = nullptr, int tries = 1);
    // After a good reply: what else the line carried within `quietMs` (a second driver at the same
    // address answering later than the first, or noise), "" when it stayed quiet.
    std::string WhatFollowed(int quietMs);
    // Whether anything answers at `address`, by the one probe rule of AddressProbe (a spoiled reply
    // counts); the link stays at its own address.
    bool AddressTaken(uint8_t address);

    // Waits out the silence the line needs before the next request: a caller that times a
    // reading from its request calls it first, so that the wait is not taken for the reading's.
    void WaitForQuietLine() const { communication_.Quiet.WaitUntilQuiet(); }
    // When the last request went out: its last try's, so that a retried reading is timed by the
    // try that was answered.
    std::chrono::steady_clock::time_point LastSent() const { return lastSent_; }

    RegisterImage& Image() { return image_; }
    const RegisterImage& Image() const { return image_; }
    // Every write from now on is recorded there too (null: none).
    void LogWritesTo(WriteLog* log) { writeLog_ = log; }
    const std::string& Port() const { return settings_.port; }
    const LineSetting& Line() const { return settings_.line; }
    uint8_t Address() const { return settings_.address; }
    // Whether the device information (R0..R2) was read from the driver at this address.
    bool KnowsIdentity() const { return identityOf_ == settings_.address; }
    // "port /dev/pts/3, 9600 8N1, address 1"
    std::string Where() const;

private:
    enum class Outcome { Good, Silent, Broken, Refused, Stray };
    struct Exchange {
        Outcome outcome = Outcome::Silent;
        Bytes reply;
        std::string stray;  // what the bytes that came in place of a reply were
    };

    template <typename Send>
    Exchange Transact(Send send, size_t requestBytes, size_t replyBytes, int tries);
    template <typename Send>
    Bytes TransactOrFail(Send send, size_t requestBytes, size_t replyBytes, const char* what);
    std::optional<Bytes> AwaitReply(int timeoutMs);
    void KeepStrayBytes(const uint8_t* bytes, size_t length, bool frame);
    void KeepReply(Bytes reply);
    // The reply that waits since the last one was taken, if any.
    std::optional<Bytes> TakeReply();
    Bytes TakeStrayBytes();
    void EndUnansweredRequest();
    void NoteIdentity(uint16_t start, uint16_t count);
    bool PortLost();
    void DiscardBeforeRequest();
    void SayEchoOnce();
    void TellEchoFromAcknowledgement(Bytes& reply, Bytes& stray, int timeoutMs);
    void ClosePort();
    void ReconnectOrFail();
    int TimeoutFor(size_t requestBytes, size_t replyBytes) const;

    Settings settings_;
    Trace* trace_;
    WriteLog* writeLog_ = nullptr;
    Bytes besideReply_;  // bytes that came with the last good reply, for WhatFollowed
    Bytes sentOnWire_;   // the last request as it left the port (a Modbus TCP frame), for the trace
    bool network_ = false;  // the port is a gateway's (rtu+tcp://, tcp://)
    bool dropSaid_ = false;  // this outage was said; a reply ends it
    bool echoSaid_ = false;
    bool echoKnownOrNot_ = false;  // a reply showed whether the adapter echoes
    int firstByteMs_ = 0;
    int reconnectWindowMs_ = 3000;
    uint64_t discarded_ = 0;
    RoundTripMedian roundTrips_;
    std::chrono::steady_clock::time_point lastSent_{};
    PortLibrary library_;  // before the USART: it closes its port through it
    USART usart_{&library_};
    COMMUNICATION communication_;
    RegisterImage image_;
    // What the reply must be to be the one awaited: the function, and the registers it carries.
    uint8_t expectedFunction_ = 0;
    uint16_t expectedStart_ = 0;
    uint16_t expectedCount_ = 0;
    int identityOf_ = -1;  // the address whose device information the image holds
    // The bytes the receive assembly threw away since the request left: noise, another address's
    // reply. Filled on the serial library's thread.
    std::mutex strayLock_;
    Bytes stray_;
    // The reply the receive assembly cut, kept for the main thread (filled on the library's
    // thread); a later one is dropped while it waits, as it cannot answer the request waiting.
    std::mutex replyLock_;
    std::condition_variable replyCame_;
    std::optional<Bytes> reply_;
};

// What bytes that came in place of a reply are: "reply from address 5, expected 1", or "N bytes
// that are no reply".
std::string DescribeStrayBytes(const Bytes& bytes, uint8_t expectedAddress);

}  // namespace veltro9::cli
