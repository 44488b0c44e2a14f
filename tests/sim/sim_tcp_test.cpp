// veltro9-sim's Modbus TCP side, talked to by libmodbus's TCP master and by a raw socket, beside
// its pseudo-terminal; and ser2net in front of its pseudo-terminal as the RTU-over-TCP gateway.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fault_options.h"
#include "gateway_process.h"
#include "sim_process.h"

namespace veltro9::sim::test {
namespace {

namespace fs = std::filesystem;

uint16_t PortOf(const std::string& address) { return uint16_t(std::stoi(address.substr(address.rfind(':') + 1))); }

// A TCP connection to 127.0.0.1 for raw bytes.
class Socket {
public:
    explicit Socket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(fd_); }
    bool Connected() const { return connected_; }
    void Send(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // What arrives until nothing more has come for quietMs; `closed` tells whether the peer hung up.
    Bytes ReadUntilQuiet(int quietMs, bool* closed = nullptr) {
        Bytes got;
        pollfd readable{fd_, POLLIN, 0};
        while (::poll(&readable, 1, quietMs) > 0) {
            uint8_t chunk[512];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    int fd_;
    bool connected_ = false;
};

Bytes Mbap(uint16_t transaction, const Bytes& unitAndPdu, uint16_t protocol = 0) {
    // Sized once and filled: GCC 12 at -O3 takes an insert after a 6-byte header for an overflow.
    Bytes frame(6 + unitAndPdu.size());
    const uint8_t header[6]{uint8_t(transaction >> 8), uint8_t(transaction), uint8_t(protocol >> 8),
                            uint8_t(protocol),         0,                    uint8_t(unitAndPdu.size())};
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(unitAndPdu.begin(), unitAndPdu.end(), frame.begin() + 6);
    return frame;
}

class SimTcp : public testing::Test {
protected:
    SimTcp() : dir(fs::temp_directory_path() / ("veltro9-sim-tcp-test-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SimTcp() override {
        sim.reset();
        fs::remove_all(dir);
    }
    void Start(std::vector<std::string> args = {}) {
        args.insert(args.end(), {kOptTcp.name, "0"});
        sim = std::make_unique<SimProcess>(args, dir.string());
        ASSERT_FALSE(sim->TcpAddress().empty()) << sim->Stderr();
    }
    modbus_t* TcpMaster() {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", PortOf(sim->TcpAddress()));
        modbus_set_response_timeout(ctx, 1, 0);
        EXPECT_EQ(modbus_connect(ctx), 0);
        return ctx;
    }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(SimTcp, ServesTheSameRegistersAsItsPseudoTerminal) {
    Start();
    EXPECT_EQ(sim->TcpAddress().rfind("tcp://127.0.0.1:", 0), 0u) << sim->TcpAddress();
    modbus_t* tcp = TcpMaster();
    modbus_set_slave(tcp, 1);
    uint16_t identity[3] = {};
    ASSERT_EQ(modbus_read_registers(tcp, 0, 3, identity), 3) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(identity, identity + 3), (std::vector<uint16_t>{9, 0x0102, 3000}));
    ASSERT_EQ(modbus_write_register(tcp, 40, 1250), 1);
    Master line(sim->Path());
    EXPECT_EQ(line.Read(40, 1), (std::vector<uint16_t>{1250}));
    modbus_close(tcp);
    modbus_free(tcp);
}

// A unit id no driver has gets no answer, as on the line; a header with a wrong protocol id ends
// that connection only; the other masters are served on.
TEST_F(SimTcp, OtherUnitsAndBrokenHeadersGetNoAnswer) {
    Start();
    const uint16_t port = PortOf(sim->TcpAddress());
    Socket first(port), second(port);
    ASSERT_TRUE(first.Connected() && second.Connected());
    first.Send(Mbap(1, {0x07, 0x03, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_TRUE(first.ReadUntilQuiet(300).empty());
    first.Send(Mbap(2, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 1));
    bool closed = false;
    EXPECT_TRUE(first.ReadUntilQuiet(1000, &closed).empty());
    EXPECT_TRUE(closed);
    second.Send(Mbap(0x1234, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(second.ReadUntilQuiet(300), Mbap(0x1234, {0x01, 0x03, 0x02, 0x00, 0x09}));
}

// The faults that delay or leave out a reply apply over TCP too.
TEST_F(SimTcp, SilentLeavesOutTheReply) {
    Start({kFaultSilent.name});
    Socket socket(PortOf(sim->TcpAddress()));
    socket.Send(Mbap(1, {0x01, 0x06, 0x00, 0x28, 0x04, 0xE2}));
    EXPECT_TRUE(socket.ReadUntilQuiet(300).empty());
}

TEST_F(SimTcp, Ser2netPassesTheRtuFramesThrough) {
    Start();
    Ser2netProcess gateway(sim->Path(), dir.string());
    ASSERT_TRUE(gateway.Running()) << gateway.Error();
    Socket socket(gateway.Port());
    socket.Send(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ(socket.ReadUntilQuiet(300), WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8}));
}

}  // namespace
}  // namespace veltro9::sim::test
