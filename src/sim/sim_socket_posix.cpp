/*
 * Carries the socket calls on POSIX descriptors. Listener and accepted connections get their
 * non-blocking and close-on-exec flags in the call that creates them, so no child started in
 * between inherits one. Reads and writes both pass their result through Moved, which reduces it to
 * the three outcomes callers handle.
 */
#include "sim_socket.h"
#include "sim_socket_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace veltro9::sim {

namespace calls {

Socket OpenStream() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd < 0 ? kNoSocket : fd;
}

void KeepPortOwn(Socket listener) {
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string LastError() { return std::strerror(errno); }

}  // namespace calls

Socket AcceptWaiting(Socket listener) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(Socket socket) { ::close(socket); }

namespace {
// An orderly close (n is 0) and a hard error both give 0; an interrupted call gives kWouldBlock,
// so the connection is kept.
long Moved(ssize_t n) {
    if (n > 0) return long(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kWouldBlock;
    return 0;
}
}  // namespace

long ReceiveSome(Socket socket, uint8_t* bytes, size_t size) { return Moved(::recv(socket, bytes, size, MSG_DONTWAIT)); }

long SendSome(Socket socket, const uint8_t* bytes, size_t size) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    return Moved(::send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

int PollSockets(std::vector<pollfd>& entries, int timeoutMs) {
    const int ready = ::poll(entries.data(), entries.size(), timeoutMs);
    return ready < 0 && errno == EINTR ? 0 : ready;
}

}  // namespace veltro9::sim
