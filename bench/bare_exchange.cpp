// bare_exchange PORT RUNS: the floor under a master's backup on veltro9-sim --wire-time: the four
// page reads as bare blocking writes and reads on the device, one thread, nothing decoded.
// Prints the median milliseconds of the four exchanges together.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Exchange {
    unsigned char request[8];
    size_t replyBytes;
};

// Reads of R40 x18, R64 x9, R74 x6 and R80 x10 at address 1, CRC included.
constexpr Exchange kPageReads[] = {
    {{0x01, 0x03, 0x00, 0x28, 0x00, 0x12, 0x45, 0xCF}, 41},
    {{0x01, 0x03, 0x00, 0x40, 0x00, 0x09, 0x84, 0x18}, 23},
    {{0x01, 0x03, 0x00, 0x4A, 0x00, 0x06, 0xE4, 0x1E}, 17},
    {{0x01, 0x03, 0x00, 0x50, 0x00, 0x0A, 0xC5, 0xDC}, 25},
};

bool RunOnce(int fd) {
    unsigned char reply[256];
    for (const Exchange& exchange : kPageReads) {
        if (::write(fd, exchange.request, sizeof exchange.request) != ssize_t(sizeof exchange.request)) return false;
        for (size_t got = 0; got < exchange.replyBytes;) {
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0) return false;
            got += size_t(n);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_exchange PORT RUNS\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) return 1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B115200);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 10;  // a lost reply ends the run after a second instead of hanging it
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<double> ms;
    for (int run = 0; run < std::atoi(argv[2]); ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunOnce(fd)) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.2f\n", ms.empty() ? 0.0 : ms[ms.size() / 2]);
    ::close(fd);
    return 0;
}
