/*
 * Serves Modbus TCP masters from the caller's poll loop by translating between TCP frames and the
 * RTU frames the simulated driver answers. Service takes in connections and bytes and hands whole
 * requests out with a CRC added; the caller passes each reply to Answer, which queues it with a
 * due time, and SendDue writes it from Service or Tick once that time has come. PollEntries and
 * MillisToNextEvent tell the caller what to wait for and how long. A connection that fails is
 * first marked closing and erased afterwards, when no loop or method still uses it.
 */
#include "modbus_tcp_server.h"

#include <algorithm>
#include <deque>

#include "modbus/crc.h"

namespace veltro9::sim {
namespace {

constexpr int kBacklog = 16;
constexpr size_t kMbapPrefix = 6;        // transaction, protocol, length; the unit id follows
// 6 bytes of prefix and 254 of unit id and PDU make up the 260.
constexpr size_t kUnitAndPduAtMost = 254;  // an ADU of 260 bytes
// A full table gives the slot of its longest-idle master to a newcomer once that one has been
// quiet this long; a master that is polling is never put out.
constexpr std::chrono::seconds kIdleEnoughToGiveWay{1};

uint16_t WordAt(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

int MillisUntil(ModbusTcpServer::Clock::time_point when, ModbusTcpServer::Clock::time_point now) {
    if (when <= now) return 0;
    // Rounded up, so that poll does not wake a moment early and spin.
    return int(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

// Owns its socket: erasing the connection from the table closes it and discards the replies still
// queued.
struct ModbusTcpServer::Connection {
    struct Reply {
        Clock::time_point due;
        Frame bytes;
    };
    Socket fd = kNoSocket;
    Clock::time_point lastRequest;  // or the accept, before the first one
    Frame inbox;
    std::deque<Reply> outbox;
    // Bytes of the front reply already written, so that a partial send resumes where it stopped.
    size_t sentOfFirst = 0;
    // Counts whole frames: a partly sent reply weighs its full size until its last byte is out.
    size_t queuedBytes = 0;
    bool closing = false;
    ~Connection() {
        if (fd != kNoSocket) CloseSocket(fd);
    }
    // Looks at the front only, so replies leave in the order they were queued, even if a later one
    // is due sooner.
    bool HasDueReply(Clock::time_point now) const { return !outbox.empty() && outbox.front().due <= now; }
};

// Non-blocking: a connection that vanishes between poll and accept must not leave accept waiting.
ModbusTcpServer::ModbusTcpServer(uint16_t port)
    : listener_(ListenOnLoopback(port, kBacklog)), port_(BoundPort(listener_)) {}

ModbusTcpServer::~ModbusTcpServer() {
    connections_.clear();
    CloseSocket(listener_);
}

std::string ModbusTcpServer::Address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

std::vector<pollfd> ModbusTcpServer::PollEntries(Clock::time_point now) const {
    std::vector<pollfd> entries{{listener_, POLLIN, 0}};
    for (const auto& connection : connections_) {
        // POLLOUT is asked for only when a reply is due: an idle socket is nearly always writable,
        // and poll would return at once, over and over.
        const short events = short(POLLIN | (connection->HasDueReply(now) ? POLLOUT : 0));
        entries.push_back({connection->fd, events, 0});
    }
    return entries;
}

// Without connections the result is -1, which makes poll wait without limit. Otherwise the nearest
// of reply times and idle limits counts: a reply due in 20 ms before a later limit gives 20.
int ModbusTcpServer::MillisToNextEvent(Clock::time_point now) const {
    int millis = -1;
    const auto sooner = [&](Clock::time_point when) {
        const int until = MillisUntil(when, now);
        if (millis < 0 || until < millis) millis = until;
    };
    for (const auto& connection : connections_) {
        // A reply already due waits for POLLOUT, not for the clock.
        if (!connection->outbox.empty() && !connection->HasDueReply(now)) sooner(connection->outbox.front().due);
        sooner(connection->lastRequest + kIdleLimit);
    }
    return millis;
}

ModbusTcpServer::Connection* ModbusTcpServer::Find(Socket socket) {
    for (const auto& connection : connections_)
        if (connection->fd == socket && !connection->closing) return connection.get();
    return nullptr;
}

void ModbusTcpServer::Accept(Clock::time_point now) {
    for (;;) {
        const Socket fd = AcceptWaiting(listener_);
        if (fd == kNoSocket) return;
        if (int(connections_.size()) >= kConnectionsAtMost) {
            const auto idlest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
                return a->lastRequest < b->lastRequest;
            });
            // With the table full and the longest-idle master quiet for 0.4 s the newcomer is
            // refused; from 1 s on that master is put out.
            if (now - (*idlest)->lastRequest < kIdleEnoughToGiveWay) {
                CloseSocket(fd);  // every slot is in use: the newcomer is turned away, not served
                continue;
            }
            connections_.erase(idlest);
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->lastRequest = now;
        connections_.push_back(std::move(connection));
    }
}

void ModbusTcpServer::Drop(Socket socket) {
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [socket](const auto& connection) { return connection->fd == socket; }),
                       connections_.end());
}

void ModbusTcpServer::Service(const pollfd& entry, Clock::time_point now, std::vector<Request>& requests) {
    if (entry.fd == listener_) {
        if (entry.revents & POLLIN) Accept(now);
        return;
    }
    Connection* connection = Find(entry.fd);
    // The entries were made before this round of poll, and an Accept since then may have put the
    // connection out.
    if (!connection) return;
    if (entry.revents & POLLOUT) SendDue(*connection, now);
    // A hang-up or error also goes through Receive, where the failing read marks the connection
    // closing.
    if (!connection->closing && (entry.revents & (POLLIN | POLLHUP | POLLERR))) Receive(*connection, now, requests);
    // Comes last because Drop destroys the object that connection points to.
    if (connection->closing) Drop(entry.fd);
}

void ModbusTcpServer::Receive(Connection& connection, Clock::time_point now, std::vector<Request>& requests) {
    uint8_t chunk[1024];
    const long n = ReceiveSome(connection.fd, chunk, sizeof chunk);
    if (n == kWouldBlock) return;
    if (n <= 0) {
        connection.closing = true;  // closed by the master
        return;
    }
    Frame& inbox = connection.inbox;
    inbox.insert(inbox.end(), chunk, chunk + n);
    while (inbox.size() > kMbapPrefix) {
        // Counts the unit id and PDU. A read request has length 6, so it takes 12 bytes in the
        // inbox and becomes an 8-byte RTU frame with its CRC.
        const size_t length = WordAt(inbox.data() + 4);
        // A frame that cannot be framed: nothing after it can be either.
        if (WordAt(inbox.data() + 2) != 0 || length < 2 || length > kUnitAndPduAtMost) {
            connection.closing = true;
            return;
        }
        // The partial frame stays in the inbox until later bytes complete it.
        if (inbox.size() < kMbapPrefix + length) return;
        Request request;
        request.connection = connection.fd;
        request.transaction = WordAt(inbox.data());
        request.rtu.assign(inbox.begin() + kMbapPrefix, inbox.begin() + long(kMbapPrefix + length));
        // TCP frames carry no CRC, but the driver's answering code expects a whole RTU request;
        // the low byte goes first, as on the serial line.
        const uint16_t crc = ModbusCrc16(request.rtu.data(), uint16_t(request.rtu.size()));
        request.rtu.push_back(uint8_t(crc & 0xFF));
        request.rtu.push_back(uint8_t(crc >> 8));
        requests.push_back(std::move(request));
        inbox.erase(inbox.begin(), inbox.begin() + long(kMbapPrefix + length));
        // Only a whole request renews the idle time; single bytes trickling in do not.
        connection.lastRequest = now;
    }
}

void ModbusTcpServer::Answer(const Request& request, const Frame& rtu, Clock::time_point due) {
    // An empty reply, as for a broadcast, or one with a damaged CRC is not sent at all: TCP has no
    // CRC field in which the master could see the damage.
    if (rtu.size() < 4 || !CrcHolds(rtu.data(), rtu.size())) return;
    Connection* connection = Find(request.connection);
    if (!connection) return;  // the master left meanwhile
    const size_t length = rtu.size() - 2;  // unit id and PDU
    // The transaction number is returned so that the master can match the reply. A 7-byte RTU
    // reply gives length 5 and 11 bytes on the connection.
    Frame mbap{uint8_t(request.transaction >> 8), uint8_t(request.transaction), 0, 0, uint8_t(length >> 8),
               uint8_t(length)};
    mbap.insert(mbap.end(), rtu.begin(), rtu.end() - 2);
    if (connection->queuedBytes + mbap.size() > kQueuedBytesAtMost) {
        Drop(request.connection);  // it asks and never takes the answers
        return;
    }
    connection->queuedBytes += mbap.size();
    connection->outbox.push_back({due, std::move(mbap)});
}

void ModbusTcpServer::SendDue(Connection& connection, Clock::time_point now) {
    while (connection.HasDueReply(now)) {
        const Frame& bytes = connection.outbox.front().bytes;
        const long n = SendSome(connection.fd, bytes.data() + connection.sentOfFirst,
                                bytes.size() - connection.sentOfFirst);
        if (n == kWouldBlock) return;
        if (n <= 0) {
            connection.closing = true;
            return;
        }
        connection.sentOfFirst += size_t(n);
        // The socket took only part of the frame; the rest waits for the next POLLOUT or Tick.
        if (connection.sentOfFirst < bytes.size()) return;
        // Must precede pop_front, which destroys the frame that bytes refers to.
        connection.queuedBytes -= bytes.size();
        connection.sentOfFirst = 0;
        connection.outbox.pop_front();
    }
}

// Drops masters past the idle limit, along with replies they still had queued, and sends to the
// others what is due. Removal waits until after the loop, since erasing inside it would invalidate
// the iteration.
void ModbusTcpServer::Tick(Clock::time_point now) {
    for (const auto& connection : connections_) {
        if (now - connection->lastRequest >= kIdleLimit) connection->closing = true;
        if (!connection->closing) SendDue(*connection, now);
    }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const auto& connection) { return connection->closing; }),
                       connections_.end());
}

}  // namespace veltro9::sim
