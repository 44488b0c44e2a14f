#include "sim_socket.h"

#include <stdexcept>
#include <string>

#include "sim_socket_calls.h"

namespace veltro9::sim {

Socket ListenOnLoopback(uint16_t port, int backlog) {
    const Socket listener = calls::OpenStream();
    const auto fail = [&](const char* step) {
        const std::string reason = calls::LastError();
        if (listener != kNoSocket) CloseSocket(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + step + "): " + reason);
    };
    if (listener == kNoSocket) fail("socket");
    calls::KeepPortOwn(listener);
    if (!calls::BindLoopback(listener, port)) fail("bind");
    if (!calls::Listen(listener, backlog)) fail("listen");
    return listener;
}

}  // namespace veltro9::sim
