#pragma once
// The two kinds of port that reach a driver through a network gateway instead of a serial
// adapter, written where a port name goes:
//   rtu+tcp://HOST:PORT       the RTU frames, CRC included, over a raw TCP stream (ser2net)
//   tcp://HOST:PORT[/UNIT]    Modbus TCP (MBAP header, no CRC); UNIT replaces the device address
// HOST is a name, an IPv4 address or an IPv6 address in brackets ("[::1]").

#include <cstdint>
#include <optional>
#include <string>

#include "util/translatable.h"

namespace veltro9 {

enum class NetworkFraming { RtuOverTcp, ModbusTcp };

struct NetworkAddress {
    NetworkFraming framing = NetworkFraming::RtuOverTcp;
    std::string host;   // without brackets
    uint16_t port = 0;  // 1..65535
    std::optional<uint8_t> unit;  // tcp:// only: the unit id to use instead of the device address

    // "127.0.0.1:2000", "[::1]:502": where it connects, for messages.
    std::string HostAndPort() const;
};

enum class AddressProblem {
    None,
    NoHost,
    UnclosedBracket,
    NoPort,
    BadPort,
    BadUnit,
    UnitWithoutModbusTcp,
};

struct NetworkAddressParse {
    std::optional<NetworkAddress> address;  // set when the text is a well-formed address
    AddressProblem problem = AddressProblem::None;
};

// Whether the text names a network port at all (starts with "rtu+tcp://" or "tcp://", any case);
// a serial port name never does.
bool IsNetworkPort(const std::string& text);

// The address in a network port's text; for any other text, a problem that says what is wrong.
NetworkAddressParse ParseNetworkAddress(const std::string& text);

// What is wrong, as a fixed text in the window's source language (translated by the caller in
// the "NetworkPort" context); "" for None.
const char* AddressProblemText(AddressProblem problem);

}  // namespace veltro9
