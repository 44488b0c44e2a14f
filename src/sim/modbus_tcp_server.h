#pragma once
// The simulator's Modbus TCP side: libmodbus listens on 127.0.0.1 and cuts the MBAP requests out
// of each connection; a request comes out as the RTU frame the same drivers answer on the line
// (unit id as address, CRC added), and an RTU reply goes back in an MBAP frame with the request's
// transaction id. Several masters may be connected at once.

#include <modbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltro9::sim {

class ModbusTcpServer {
public:
    using Frame = std::vector<uint8_t>;

    // Listens on 127.0.0.1:port (0: a free port the system chooses). Throws when it cannot.
    explicit ModbusTcpServer(uint16_t port);
    ~ModbusTcpServer();
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "tcp://127.0.0.1:PORT": the address a master opens.
    std::string Address() const;

    // The descriptors to poll for reading: the listening one, then each connection's.
    std::vector<int> Descriptors() const;

    // A request that came on one connection, as an RTU frame; `connection` says where to answer.
    struct Request {
        int connection = -1;
        uint16_t transaction = 0;
        Frame rtu;
    };
    // Handles a descriptor that poll found readable: accepts a connection, or reads one request.
    // False when nothing to answer came (a new or closed connection, a broken frame).
    bool Take(int fd, Request& request);

    // Sends `rtu` (address, PDU, CRC) back as the reply to `request`; a frame whose CRC does not
    // hold is not sent, as a gateway drops what it cannot check.
    void Answer(const Request& request, const Frame& rtu);

private:
    struct Connection;
    void Accept();
    void Drop(int fd);

    modbus_t* listener_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace veltro9::sim
