#pragma once
// The simulator's Modbus TCP side: it listens on 127.0.0.1; each connection's MBAP requests
// are cut out of its own buffer; a request comes out as the RTU frame the same drivers answer on
// the line (unit id as address, CRC added), and an RTU reply goes back in an MBAP frame with the
// request's transaction id. Several masters may be connected at once.
//
// No master can hold up another one or the pseudo-terminal: every socket is non-blocking, a
// request is framed from whatever bytes have come so far, replies wait in a bounded queue per
// connection until the master takes them, and an idle connection gives up its slot.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_socket.h"

namespace veltro9::sim {

class ModbusTcpServer {
public:
    using Frame = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    // A connection that has sent no whole request for this long is closed.
    static constexpr std::chrono::seconds kIdleLimit{60};
    // Replies waiting for a master that does not read; beyond it the master is cut off.
    static constexpr size_t kQueuedBytesAtMost = 64 * 1024;
    static constexpr int kConnectionsAtMost = 16;

    // Listens on 127.0.0.1:port (0: a free port the system chooses). Throws when it cannot.
    explicit ModbusTcpServer(uint16_t port);
    ~ModbusTcpServer();
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "tcp://127.0.0.1:PORT": the address a master opens.
    std::string Address() const;

    // What to poll: the listening descriptor, then each connection's, asking to write where a
    // reply is due and waiting.
    std::vector<pollfd> PollEntries(Clock::time_point now) const;
    // Milliseconds until a queued reply falls due or a connection's idle time runs out; -1: never.
    int MillisToNextEvent(Clock::time_point now) const;

    // A request that came on one connection, as an RTU frame; `connection` says where to answer.
    struct Request {
        Socket connection = kNoSocket;
        uint16_t transaction = 0;
        Frame rtu;
    };
    // Handles what poll found for one of PollEntries: accepts a connection, reads what has come
    // and appends each whole request to `requests`, or sends what is due.
    void Service(const pollfd& entry, Clock::time_point now, std::vector<Request>& requests);
    // Queues `rtu` (address, PDU, CRC) as the reply to `request`, to go out at `due`; a frame whose
    // CRC does not hold is not sent, as a gateway drops what it cannot check.
    void Answer(const Request& request, const Frame& rtu, Clock::time_point due);
    // Sends the replies that have fallen due and closes the connections idle too long.
    void Tick(Clock::time_point now);

private:
    struct Connection;
    void Accept(Clock::time_point now);
    void Drop(Socket socket);
    Connection* Find(Socket socket);
    void Receive(Connection& connection, Clock::time_point now, std::vector<Request>& requests);
    void SendDue(Connection& connection, Clock::time_point now);

    Socket listener_ = kNoSocket;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace veltro9::sim
