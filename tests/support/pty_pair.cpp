/*
 * Opens a pseudo-terminal pair and moves bytes over its non-blocking master side. Sending and
 * receiving share one pattern: try, wait in poll for at most 50 ms, then check kDeadline again. A
 * failed construction leaves the master at -1, so ok() has to be checked before any transfer.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

namespace veltro9::test {

PtyPair::PtyPair() {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    const char* name = (grantpt(fd) == 0 && unlockpt(fd) == 0) ? ptsname(fd) : nullptr;
    if (!name) {
        ::close(fd);
        return;
    }
    // Copied at once, since a later ptsname call may overwrite its buffer.
    slavePath_ = name;
    master_ = fd;
}

PtyPair::~PtyPair() { CloseMaster(); }

// The line is non-blocking: a full one is waited on until the reader has made room.
bool PtyPair::Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        pollfd pfd{master_, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return sent == bytes.size();
}

// May return more than `count` bytes: with 3 wanted and 8 waiting, one read takes all 8. At the
// deadline it returns whatever came.
std::vector<uint8_t> PtyPair::Receive(size_t count) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        uint8_t chunk[256];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace veltro9::test
