#include "gateway_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace veltro9::sim::test {
namespace {

constexpr const char* kSer2net = "/usr/sbin/ser2net";
constexpr auto kStartLimit = std::chrono::seconds(10);

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address both go in network byte order; port 0 lets bind pick a free one.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// The port is released again on return, so another process can take it before the caller does. 0
// means that no port could be had.
uint16_t FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The caller owns the returned descriptor and has to close it.
int ListenOnLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

RefusingPort::RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(socket_); }

SilentGateway::SilentGateway() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Never accepted: they fill the queue.
    for (int& filler : fillers_) {
        // Non-blocking, because a connect that finds the queue full would hang the constructor. On
        // Linux a backlog of 0 still holds one connection, so the first filler takes that place
        // and the second is left pending. Both stay open until the destructor, which keeps the
        // queue full.
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
}

SilentGateway::~SilentGateway() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
}

std::string SilentGateway::Address() const { return "rtu+tcp://127.0.0.1:" + std::to_string(port_); }

// The probe is a real connection, closed at once. True means the kernel completed the handshake,
// even if the server then turns the client away.
bool Listening(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

Ser2netProcess::Ser2netProcess(const std::string& device, const std::string& workDir, uint16_t port)
    : port_(port ? port : FreeTcpPort()) {
    if (::access(kSer2net, X_OK) != 0) {
        error_ = std::string(kSer2net) + " is missing: install Debian's ser2net (bash scripts/setup.sh)";
        return;
    }
    config_ = workDir + "/ser2net-" + std::to_string(port_) + ".yaml";
    // Bytes go on to the network as soon as they come (no gathering). One client at a time: a
    // second (the probe below) is turned away instead of taking the port from the first.
    std::ofstream(config_) << "%YAML 1.1\n---\n"
                           << "connection: &veltro9\n"
                           << "  accepter: tcp(nodelay),127.0.0.1," << port_ << "\n"
                           << "  connector: serialdev," << device << ",115200n81,local\n"
                           << "  options:\n"
                           << "    chardelay: false\n";
    const std::string pidFile = workDir + "/ser2net-" + std::to_string(port_) + ".pid";
    // With -n ser2net stays in the foreground, so pid_ remains the process to signal and to reap.
    std::vector<std::string> args{kSer2net, "-n", "-c", config_, "-P", pidFile};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // null ends the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own complaints (no mDNS in a container) are no test's business.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns its error instead of setting errno. pid_ goes back to -1 so that Stop()
    // has nothing to signal.
    if (::posix_spawn(&pid_, kSer2net, &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        error_ = std::string("cannot start ") + kSer2net;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    while (error_.empty() && !Listening(port_)) {
        int status = 0;
        // A child that ended is reaped here, and pid_ is cleared because the system may reuse its
        // number. After a timeout pid_ is kept, so the destructor still stops the child.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "ser2net ended at start (configuration " + config_ + ")";
        } else if (std::chrono::steady_clock::now() > limit) {
            error_ = "ser2net does not listen on 127.0.0.1:" + std::to_string(port_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Ser2netProcess::~Ser2netProcess() {
    Stop();
    if (!config_.empty()) ::unlink(config_.c_str());
}

std::string Ser2netProcess::Address() const { return "rtu+tcp://127.0.0.1:" + std::to_string(port_); }

void Ser2netProcess::Stop() {
    // Covers a second call and a failed start; kill with -1 would signal every process this user
    // may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Retried when a signal interrupts the wait; an unreaped child would stay a zombie.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace veltro9::sim::test
