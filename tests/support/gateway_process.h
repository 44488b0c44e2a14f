#pragma once
// A real RTU-over-TCP gateway for the tests: Debian's ser2net in front of a serial device (the
// simulator's pseudo-terminal), on a free port of 127.0.0.1.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace veltro9::sim::test {

// A TCP port on 127.0.0.1 that nobody listens on now, as the system hands them out.
uint16_t FreeTcpPort();

// A socket listening on a free port of 127.0.0.1 (set into `port`), for a gateway the test plays.
int ListenOnLoopback(uint16_t& port);

// Whether something accepts connections on 127.0.0.1:port.
bool Listening(uint16_t port);

// A port of 127.0.0.1 held bound but not listening: a connect to it is refused, and no other
// test can start listening on it meanwhile, as one could on a port that was merely free.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

// A gateway whose queue of connections is full: the kernel drops the next connect's SYN, so a
// connect neither succeeds nor fails, as with a remote host that does not answer.
class SilentGateway {
public:
    SilentGateway();
    ~SilentGateway();
    SilentGateway(const SilentGateway&) = delete;
    SilentGateway& operator=(const SilentGateway&) = delete;
    // "rtu+tcp://127.0.0.1:PORT"
    std::string Address() const;

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    int fillers_[2] = {-1, -1};
};

class Ser2netProcess {
public:
    // Starts ser2net with a configuration written into workDir that passes 127.0.0.1:port
    // (0: a free one) through to `device` at 115200 8N1, and waits until it listens. Error()
    // says why when it did not start (ser2net missing: the tests need it, scripts/setup.sh
    // installs it).
    Ser2netProcess(const std::string& device, const std::string& workDir, uint16_t port = 0);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    bool Running() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    uint16_t Port() const { return port_; }
    // "rtu+tcp://127.0.0.1:PORT"
    std::string Address() const;
    void Stop();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string config_;
    std::string error_;
};

}  // namespace veltro9::sim::test
