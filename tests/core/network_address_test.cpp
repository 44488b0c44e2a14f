#include "link/network_address.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro9 {
namespace {

struct GoodCase {
    const char* text;
    NetworkFraming framing;
    const char* host;
    uint16_t port;
    int unit;  // -1: none
    const char* hostAndPort;
};

// The rows sit on the edges: ports 1 and 65535, units 0 and 255, a scheme in capitals. An IPv6
// host loses its brackets in host and has them again in hostAndPort, so "::1" with 1502 gives
// "[::1]:1502".
const GoodCase kGood[] = {
    {"rtu+tcp://127.0.0.1:2000", NetworkFraming::RtuOverTcp, "127.0.0.1", 2000, -1, "127.0.0.1:2000"},
    {"tcp://gateway.local:502", NetworkFraming::ModbusTcp, "gateway.local", 502, -1, "gateway.local:502"},
    {"tcp://10.0.0.5:502/17", NetworkFraming::ModbusTcp, "10.0.0.5", 502, 17, "10.0.0.5:502"},
    {"tcp://[::1]:1502/0", NetworkFraming::ModbusTcp, "::1", 1502, 0, "[::1]:1502"},
    {"RTU+TCP://[fe80::1]:65535", NetworkFraming::RtuOverTcp, "fe80::1", 65535, -1, "[fe80::1]:65535"},
    {"tcp://h:1/255", NetworkFraming::ModbusTcp, "h", 1, 255, "h:1"},
};

TEST(NetworkAddress, WellFormedAddressesAreTakenApart) {
    for (const GoodCase& c : kGood) {
        ASSERT_TRUE(IsNetworkPort(c.text)) << c.text;
        const NetworkAddressParse parse = ParseNetworkAddress(c.text);
        // An assertion, since the lines below dereference the address; a failure here also leaves
        // the later rows unchecked.
        ASSERT_TRUE(parse.address) << c.text;
        EXPECT_EQ(parse.problem, AddressProblem::None);
        EXPECT_EQ(parse.address->framing, c.framing) << c.text;
        EXPECT_EQ(parse.address->host, c.host) << c.text;
        EXPECT_EQ(parse.address->port, c.port) << c.text;
        // An absent unit is folded to -1, which keeps "/0" distinct from no unit.
        EXPECT_EQ(parse.address->unit ? int(*parse.address->unit) : -1, c.unit) << c.text;
        EXPECT_EQ(parse.address->HostAndPort(), c.hostAndPort) << c.text;
    }
}

struct BadCase {
    const char* text;
    AddressProblem problem;
};

const BadCase kBad[] = {
    {"tcp://", AddressProblem::NoHost},
    {"tcp://:502", AddressProblem::NoHost},
    {"tcp://[]:502", AddressProblem::NoHost},
    {"rtu+tcp://host", AddressProblem::NoPort},
    {"rtu+tcp://host:", AddressProblem::NoPort},
    {"tcp://[::1]", AddressProblem::NoPort},
    {"tcp://host:99999", AddressProblem::BadPort},
    {"tcp://host:0", AddressProblem::BadPort},
    {"tcp://host:-1", AddressProblem::BadPort},
    {"tcp://host:50x", AddressProblem::BadPort},
    {"tcp://host:0000000502", AddressProblem::BadPort},
    {"rtu+tcp://[::1", AddressProblem::UnclosedBracket},
    {"tcp://::1:502", AddressProblem::UnclosedBracket},
    {"tcp://host:502/", AddressProblem::BadUnit},
    {"tcp://host:502/256", AddressProblem::BadUnit},
    {"tcp://host:502/1/2", AddressProblem::BadUnit},
    {"rtu+tcp://host:2000/1", AddressProblem::UnitWithoutModbusTcp},
};

TEST(NetworkAddress, MalformedAddressesSayWhatIsWrong) {
    for (const BadCase& c : kBad) {
        EXPECT_TRUE(IsNetworkPort(c.text)) << c.text;
        const NetworkAddressParse parse = ParseNetworkAddress(c.text);
        EXPECT_FALSE(parse.address) << c.text;
        EXPECT_EQ(parse.problem, c.problem) << c.text;
        EXPECT_STRNE(AddressProblemText(parse.problem), "") << c.text;
    }
}

TEST(NetworkAddress, SerialPortNamesAreNoNetworkPorts) {
    for (const char* text : {"ttyUSB0", "/dev/pts/4", "COM3", "tcp:/host:1", "udp://host:1", "./tcp://x", ""})
        EXPECT_FALSE(IsNetworkPort(text)) << text;
}

}  // namespace
}  // namespace veltro9
