/*
 * Recognises a network port by its scheme prefix and takes the text apart into host, port and
 * optional unit. Parsing works from the outside in: the scheme goes first, then everything from
 * the first slash, and what remains is split into host and port, with or without brackets. The
 * first check that fails ends the parse with one problem code, which a table turns into a message
 * text. Nothing is kept between calls, and no host name is looked up here.
 */
#include "link/network_address.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace veltro9 {
namespace {

struct SchemeRow {
    const char* prefix;
    NetworkFraming framing;
};
constexpr SchemeRow kSchemes[] = {
    {"rtu+tcp://", NetworkFraming::RtuOverTcp},
    {"tcp://", NetworkFraming::ModbusTcp},
};

struct ProblemRow {
    AddressProblem problem;
    const char* text;
};
constexpr ProblemRow kProblemTexts[] = {
    {AddressProblem::NoHost, VELTRO9_TRANSLATABLE("NetworkPort", "网络端口地址缺少主机名")},
    {AddressProblem::UnclosedBracket, VELTRO9_TRANSLATABLE("NetworkPort", "IPv6 地址缺少右方括号“]”")},
    {AddressProblem::NoPort, VELTRO9_TRANSLATABLE("NetworkPort", "网络端口地址缺少端口号（主机:端口）")},
    {AddressProblem::BadPort, VELTRO9_TRANSLATABLE("NetworkPort", "端口号须为 1 到 65535 的整数")},
    {AddressProblem::BadUnit, VELTRO9_TRANSLATABLE("NetworkPort", "单元号须为 0 到 255 的整数")},
    {AddressProblem::UnitWithoutModbusTcp,
     VELTRO9_TRANSLATABLE("NetworkPort", "只有 tcp:// 地址可以带单元号（/单元号）")},
};

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: tolower is undefined for negative char values, which the bytes
               // of non-ASCII text can be.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

const SchemeRow* SchemeOf(const std::string& text) {
    for (const SchemeRow& row : kSchemes)
        if (StartsWithIgnoringCase(text, row.prefix)) return &row;
    return nullptr;
}

// A decimal number of at most `highest`, digits only (no sign, no blanks).
std::optional<unsigned> DecimalUpTo(const std::string& digits, unsigned highest) {
    // Five digits are enough for 65535, the largest limit used here, and keep the value at 99999
    // or less, so it cannot overflow. Leading zeros count as digits: "00502" is 502, "000502" is
    // refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > highest) return std::nullopt;
    return value;
}

NetworkAddressParse Problem(AddressProblem problem) { return {std::nullopt, problem}; }

}  // namespace

std::string NetworkAddress::HostAndPort() const {
    // The host is stored without brackets and parsing lets a colon through only from a bracketed
    // one, so a colon here means the brackets must be put back.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsNetworkPort(const std::string& text) { return SchemeOf(text) != nullptr; }

NetworkAddressParse ParseNetworkAddress(const std::string& text) {
    const SchemeRow* scheme = SchemeOf(text);
    if (!scheme) return Problem(AddressProblem::NoHost);
    std::string rest = text.substr(std::char_traits<char>::length(scheme->prefix));
    NetworkAddress address;
    address.framing = scheme->framing;

    std::string unit;
    const auto slash = rest.find('/');
    const bool hasUnit = slash != std::string::npos;
    if (hasUnit) {
        unit = rest.substr(slash + 1);
        rest.erase(slash);
    }
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return Problem(AddressProblem::UnclosedBracket);
        // In "[::1]:502" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the port text becomes "502".
        address.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':') return Problem(address.host.empty() ? AddressProblem::NoHost : AddressProblem::NoPort);
        portText = after.substr(1);
    } else {
        // The last colon is taken as the port's: "::1:502" gives the host "::1", which is then
        // refused for its own colons.
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) return Problem(rest.empty() ? AddressProblem::NoHost : AddressProblem::NoPort);
        address.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        // An IPv6 address must be bracketed: its own colons cannot be told from the port's.
        if (address.host.find(':') != std::string::npos) return Problem(AddressProblem::UnclosedBracket);
    }
    if (address.host.empty()) return Problem(AddressProblem::NoHost);
    if (portText.empty()) return Problem(AddressProblem::NoPort);
    const std::optional<unsigned> port = DecimalUpTo(portText, 65535);
    if (!port || *port == 0) return Problem(AddressProblem::BadPort);
    address.port = uint16_t(*port);
    if (hasUnit) {
        if (address.framing != NetworkFraming::ModbusTcp) return Problem(AddressProblem::UnitWithoutModbusTcp);
        const std::optional<unsigned> value = DecimalUpTo(unit, 255);
        if (!value) return Problem(AddressProblem::BadUnit);
        address.unit = uint8_t(*value);
    }
    return {address, AddressProblem::None};
}

const char* AddressProblemText(AddressProblem problem) {
    for (const ProblemRow& row : kProblemTexts)
        if (row.problem == problem) return row.text;
    return "";
}

}  // namespace veltro9
