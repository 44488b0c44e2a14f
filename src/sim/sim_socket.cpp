/*
 * Builds the loopback listener the same way for both platforms: open a stream socket, set the port
 * option, bind, then listen, with the first failing step ending in an exception. After a request
 * for port 0, BoundPort tells which port the system picked.
 */
#include "sim_socket.h"

#include <stdexcept>
#include <string>

#include "sim_socket_calls.h"

namespace veltro9::sim {

Socket ListenOnLoopback(uint16_t port, int backlog) {
    const Socket listener = calls::OpenStream();
    const auto fail = [&](const char* step) {
        // Read before the close, which may overwrite the last error.
        const std::string reason = calls::LastError();
        if (listener != kNoSocket) CloseSocket(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + step + "): " + reason);
    };
    if (listener == kNoSocket) fail("socket");
    // Has to come before bind, which is where the option counts.
    calls::KeepPortOwn(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(listener, backlog) != 0) fail("listen");
    return listener;
}

uint16_t BoundPort(Socket socket) {
    sockaddr_in bound{};
    calls::AddressLength size = sizeof bound;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
    return ntohs(bound.sin_port);
}

}  // namespace veltro9::sim
