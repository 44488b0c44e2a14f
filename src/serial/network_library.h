#pragma once
// The serial library for the two network ports, "rtu+tcp://HOST:PORT" and
// "tcp://HOST:PORT[/UNIT]": a TCP connection to a gateway that the master uses as it would a
// serial line. Over rtu+tcp the master's frames pass as they are and a reply is gathered up to its
// expected length; over tcp each request leaves as a Modbus TCP frame with a counted transaction
// id and only the reply to it comes back, as the RTU frame the driver would have sent.
//
// Everything runs on one I/O thread of its own, as in QtSerialLibrary; Write hands the bytes to it
// and returns at once (the caller may hold the lock the receive notification takes). A connection
// that drops is reported through the loss notification, as an adapter pulled out; the port is then
// open in name only until Close, and opening it again connects anew. Line settings do not apply
// to a TCP port: SetLine checks the codes and changes nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io_thread_library.h"

namespace veltro9 {

class NetworkLibrary : public IoThreadLibrary {
public:
    // How long Open waits for the name to resolve and the gateway to accept.
    static constexpr int kConnectTimeoutMs = 3000;
    // The longest a reply that arrives in pieces is gathered before the notification comes anyway.
    static constexpr int kLongestGatherMs = 50;

    NetworkLibrary();
    ~NetworkLibrary() override;
    NetworkLibrary(const NetworkLibrary&) = delete;
    NetworkLibrary& operator=(const NetworkLibrary&) = delete;

    int32_t Open(const std::string& port) override;
    // The name is looked up and the gateway connected on the I/O thread, which goes on serving
    // the other ports meanwhile; at most kConnectTimeoutMs.
    void OpenInBackground(const std::string& port, OpenDone done) override;
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override;
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override;
    int32_t WaitingCount(const std::string& port) override;
    int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) override;
    int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) override;
    int32_t Close(const std::string& port) override;
    void ExpectReply(const std::string& port, int32_t bytes) override;

    // Why the last Open of `port` failed, as the network said it ("Connection refused", "Host
    // not found"); "" after a success.
    std::string OpenError(const std::string& port) override;
    // Over tcp:// the MBAP frame with the transaction id the next Write takes.
    std::vector<uint8_t> OnTheWire(const std::string& port, const std::vector<uint8_t>& frame) override;
    // Replies dropped on a Modbus TCP port since it was opened: to an older transaction, or
    // behind a header that was no Modbus TCP header.
    uint64_t DroppedReplies(const std::string& port);

private:
    struct Connection;

    void CloseAllHere() override;
    Notifications* NotificationsOf(const std::string& port) override;
    int64_t BytesWaiting(const std::string& port) override;

    // These run on the I/O thread.
    int32_t OpenHere(const std::string& port);
    void OpenInBackgroundHere(const std::string& port, OpenDone done);
    // The steps of an open: the socket asked to connect (nullptr, the reason kept, when it cannot
    // even begin), then the connected socket made usable, or the attempt given up.
    Connection* BeginConnect(const std::string& port);
    void MakeUsable(const std::string& port, Connection& connection);
    int32_t GiveUpConnecting(const std::string& port, const std::string& why);
    // A background open's outcome, handled on a pass of its own rather than inside the socket's
    // signal; an attempt that was closed or replaced meanwhile is left alone.
    void EndBackgroundOpen(const std::string& port, uint64_t attempt, bool connected);
    Connection* Usable(const std::string& port);
    void SendHere(const std::string& port, const std::vector<uint8_t>& bytes, uint16_t transaction);
    void ReceiveHere(const std::string& port);
    void KeepReceived(Connection& connection, const uint8_t* bytes, size_t length);
    bool ReplyStillComing(const std::string& port, Connection& connection);
    void MarkLost(const std::string& port);

    // What any thread may know of a usable connection.
    struct Shared {
        int32_t expectedReply = 0;  // the length of the reply to the last request, until it comes
        uint16_t transaction = 0;   // the Modbus TCP transaction id of the last Write, counted by the writer
    };
    std::map<std::string, std::unique_ptr<Connection>> connections_;  // I/O thread only
    std::mutex sharedMutex_;
    std::map<std::string, Shared> usable_;
    std::map<std::string, std::string> openErrors_;
    uint64_t attempts_ = 0;  // I/O thread only: numbers each connection
};

}  // namespace veltro9
