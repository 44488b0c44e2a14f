/*
 * Carries the same socket calls on Winsock. OpenStream starts the library before its first socket
 * call, so the listener has to be opened before anything else here is used. Sockets are switched
 * to non-blocking after they are created, and Moved reduces the results of reads and writes to the
 * three outcomes callers handle.
 */
#include "sim_socket.h"
#include "sim_socket_calls.h"

#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

namespace veltro9::sim {

namespace {
// Winsock works only after WSAStartup; the simulator starts it once and leaves it to the exit.
void StartWinsock() {
    // A static local runs its initializer once, even with several threads; a failed start is
    // remembered, so later calls throw again without a retry.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("cannot start Winsock");
}

long Moved(int n) {
    if (n > 0) return n;
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return kWouldBlock;
    return 0;
}

void SetNonBlocking(Socket socket) {
    u_long yes = 1;
    ::ioctlsocket(socket, FIONBIO, &yes);
}
}  // namespace

namespace calls {

Socket OpenStream() {
    StartWinsock();
    const Socket socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return kNoSocket;
    SetNonBlocking(socket);
    return socket;
}

void KeepPortOwn(Socket listener) {
    // On Windows SO_REUSEADDR would let another program bind the same port, so the exclusive
    // option is used instead.
    const BOOL yes = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

std::string LastError() { return "Winsock error " + std::to_string(WSAGetLastError()); }

}  // namespace calls

Socket AcceptWaiting(Socket listener) {
    const Socket accepted = ::accept(listener, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return kNoSocket;
    // Set on the connection itself, so it does not depend on what it takes over from the listener.
    SetNonBlocking(accepted);
    return accepted;
}

void CloseSocket(Socket socket) { ::closesocket(socket); }

long ReceiveSome(Socket socket, uint8_t* bytes, size_t size) {
    return Moved(::recv(socket, reinterpret_cast<char*>(bytes), int(size), 0));
}

long SendSome(Socket socket, const uint8_t* bytes, size_t size) {
    return Moved(::send(socket, reinterpret_cast<const char*>(bytes), int(size), 0));
}

int PollSockets(std::vector<pollfd>& entries, int timeoutMs) {
    return ::WSAPoll(entries.data(), ULONG(entries.size()), timeoutMs);
}

}  // namespace veltro9::sim
