/*
 * Translates between Modbus TCP masters and drivers that speak RTU frames. The caller polls what
 * Descriptors() returns and hands a readable one to Take(), which either accepts a master or reads
 * one request and gives it an RTU CRC. Answer() needs that same Request back, because the
 * descriptor and transaction id in it say where the reply goes and which request it belongs to. A
 * connection that fails on reading or sending leaves connections_ and is closed, so the descriptor
 * list has to be fetched anew for each poll.
 */
#include "modbus_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "modbus/crc.h"

namespace veltro9::sim {
namespace {

constexpr int kBacklog = 4;
constexpr size_t kMbapHeader = 7;
constexpr int kConnectionsAtMost = 16;  // beyond it a new master is turned away, not served

uint16_t WordAt(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

// Asks the socket itself, since with port 0 the number is known only once the system has bound it.
// Gives 0 when the query fails.
uint16_t BoundPort(int fd) {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
    return ntohs(bound.sin_port);
}

// send() may take only part of the bytes, so the rest is offered again from where it stopped.
// MSG_NOSIGNAL turns a master that has gone away into an error return instead of a SIGPIPE, which
// would end the process by default.
bool SendAll(int fd, const uint8_t* bytes, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

// One master's connection, with a libmodbus context of its own that frames its requests.
struct ModbusTcpServer::Connection {
    int fd = -1;
    modbus_t* framer = nullptr;
    // modbus_free() releases the context but does not close its socket, so the descriptor is
    // closed here separately.
    ~Connection() {
        if (framer) modbus_free(framer);
        if (fd >= 0) ::close(fd);
    }
};

ModbusTcpServer::ModbusTcpServer(uint16_t port) {
    listener_ = modbus_new_tcp("127.0.0.1", port);
    if (!listener_) throw std::runtime_error("libmodbus could not create a TCP context");
    listenFd_ = modbus_tcp_listen(listener_, kBacklog);
    if (listenFd_ < 0) {
        // The reason is copied before modbus_free(), which may change errno. The context is freed
        // by hand because the destructor does not run when a constructor throws.
        const std::string reason = std::strerror(errno);
        modbus_free(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    port_ = BoundPort(listenFd_);
}

ModbusTcpServer::~ModbusTcpServer() {
    connections_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    modbus_free(listener_);
}

std::string ModbusTcpServer::Address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

std::vector<int> ModbusTcpServer::Descriptors() const {
    std::vector<int> fds{listenFd_};
    for (const auto& connection : connections_) fds.push_back(connection->fd);
    return fds;
}

void ModbusTcpServer::Accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The connection is accepted first and then closed, as one left in the queue would keep the
    // listening descriptor readable and wake poll again and again.
    if (int(connections_.size()) >= kConnectionsAtMost) {
        ::close(fd);
        return;
    }
    // From here on the Connection owns fd, so the early return below closes it too.
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->framer = modbus_new_tcp("127.0.0.1", port_);
    if (!connection->framer) return;
    modbus_set_socket(connection->framer, fd);
    connections_.push_back(std::move(connection));
}

void ModbusTcpServer::Drop(int fd) {
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [fd](const auto& connection) { return connection->fd == fd; }),
                       connections_.end());
}

bool ModbusTcpServer::Take(int fd, Request& request) {
    if (fd == listenFd_) {
        Accept();
        return false;
    }
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [fd](const auto& connection) { return connection->fd == fd; });
    if (found == connections_.end()) return false;
    uint8_t adu[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive((*found)->framer, adu);
    // Closed by the master, or a frame that cannot be framed: nothing after it can be either.
    if (length <= 0 || size_t(length) <= kMbapHeader || WordAt(adu + 2) != 0) {
        Drop(fd);
        return false;
    }
    request.connection = fd;
    request.transaction = WordAt(adu);
    // The RTU frame starts at the unit id, the last of the seven header bytes. A 12-byte read
    // request thus leaves bytes 6 to 11, and the CRC, low byte first, makes it 8.
    request.rtu.assign(adu + kMbapHeader - 1, adu + length);
    const uint16_t crc = ModbusCrc16(request.rtu.data(), uint16_t(request.rtu.size()));
    request.rtu.push_back(uint8_t(crc & 0xFF));
    request.rtu.push_back(uint8_t(crc >> 8));
    return true;
}

void ModbusTcpServer::Answer(const Request& request, const Frame& rtu) {
    if (rtu.size() < 4 || !CrcHolds(rtu.data(), rtu.size())) return;
    // The MBAP length counts the unit id and PDU without the CRC: a 7-byte RTU reply carrying one
    // register gives length 5 and 11 bytes on the connection.
    const size_t length = rtu.size() - 2;  // unit id and PDU
    Frame mbap{uint8_t(request.transaction >> 8), uint8_t(request.transaction), 0, 0, uint8_t(length >> 8),
               uint8_t(length)};
    mbap.insert(mbap.end(), rtu.begin(), rtu.end() - 2);
    if (!SendAll(request.connection, mbap.data(), mbap.size())) Drop(request.connection);
}

}  // namespace veltro9::sim
