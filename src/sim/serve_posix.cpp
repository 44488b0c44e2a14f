// The simulated drivers on a pseudo-terminal, and on Modbus TCP too with --tcp: one loop polls the
// line, the stop signals and the TCP connections.

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "driver_bus.h"
#include "modbus_slave.h"
#include "modbus_tcp_server.h"
#include "multi_drop.h"
#include "pseudo_terminal.h"
#include "link/sim_announcement.h"
#include "serve.h"
#include "sim_options.h"
#include "util/hex_bytes.h"

namespace veltro9::sim {
namespace {

// Simulated time is caught up on each request (the model steps through the gap), so nothing
// needs to wake an idle simulator between requests; a motor in motion is caught up this often
// too, so that its link-loss stop and its truth show while no master asks.
constexpr int kNoTimeout = -1;
constexpr int kInMotionWakeMs = 20;
constexpr int kWriteStallLimitMs = 1000;  // a reader that takes nothing for this long loses the reply
constexpr size_t kFloodChunkBytes = 4096;
constexpr int kFloodPollMs = 50;  // how often a flood looks at the clock while the line is full

std::string Hex(const std::vector<uint8_t>& bytes) {
    return FormatHexBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
}

// SIGINT, SIGTERM and SIGHUP arrive on a descriptor, so the loop sees them between its steps.
int OpenStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0) throw std::runtime_error("cannot block the stop signals");
    const int fd = ::signalfd(-1, &stops, SFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    ::signal(SIGPIPE, SIG_IGN);
    return fd;
}

class Simulator {
public:
    Simulator(const SimOptions& options, DriverBus& bus, const PseudoTerminal& pty, int stopFd, ModbusTcpServer* tcp)
        : options_(options), bus_(bus), model_(bus.FirstModel()), pty_(pty), line_(pty.MasterFd(), bus.FirstSlave()),
          stopFd_(stopFd), tcp_(tcp) {}

    void Run() {
        while (!stopped_) {
            std::vector<pollfd> fds{{pty_.MasterFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
            int timeout = kNoTimeout;
            if (tcp_) {
                const auto now = std::chrono::steady_clock::now();
                const std::vector<pollfd> entries = tcp_->PollEntries(now);
                fds.insert(fds.end(), entries.begin(), entries.end());
                timeout = tcp_->MillisToNextEvent(now);
            }
            if (bus_.AnyInMotion()) timeout = timeout == kNoTimeout ? kInMotionWakeMs : std::min(timeout, kInMotionWakeMs);
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            if (fds[1].revents & POLLIN) break;
            // The request's bytes were on the line when poll saw them, not after it was served.
            const auto arrived = std::chrono::steady_clock::now();
            bus_.AdvanceTime();
            if (fds[0].revents & POLLIN) ServeRequest(arrived);
            if (tcp_ && !stopped_) ServeTcp(fds, arrived);
            bus_.SaveIfChanged();
        }
        bus_.AdvanceTime();  // what happened since the last request (a learning that ended) is kept too
        bus_.SaveIfChanged();
    }

private:
    // The request, from libmodbus for a single driver, framed off the line for several.
    ModbusSlave::Received Receive(ModbusSlave::Frame& request) {
        if (bus_.Size() == 1) return line_.Receive(request);
        if (!ReceiveRequest(pty_.MasterFd(), request) || (request[1] & 0x80)) return ModbusSlave::Received::Malformed;
        return ModbusSlave::Received::Request;
    }

    // With the line check, a driver whose own R82 selects another baud rate than the master's hears
    // only garbage and stays silent.
    bool Hears(const DriverModel& driver) const {
        if (!options_.lineCheck || MasterAtDriverBaud(driver)) return true;
        if (options_.verbose) std::cerr << "ignored: the master's baud rate is not the driver's\n";
        return false;
    }

    void ServeRequest(std::chrono::steady_clock::time_point arrived) {
        ModbusSlave::Frame request;
        const ModbusSlave::Received received = Receive(request);
        if (received != ModbusSlave::Received::Request) {
            if (options_.verbose)
                std::cerr << (received == ModbusSlave::Received::ForOtherSlave ? "ignored: a frame for another slave\n"
                                                                               : "ignored: a malformed request\n");
            return;
        }
        CheckGap(arrived);
        MarkFrameEnd(arrived);
        if (options_.faults.echo) {
            if (options_.verbose) std::cerr << "echo: " << Hex(request) << '\n';
            WriteToLine(request);
        }
        if (!bus_.Addressed(request)) return;
        // A flood answers the first request with the line full of noise for its seconds.
        if (options_.faults.floodSeconds > 0 && !flooded_) {
            flooded_ = true;
            Flood(std::chrono::seconds(options_.faults.floodSeconds));
            return;
        }
        const std::vector<Piece> pieces =
            bus_.PlanReply(request, [this](const DriverModel& driver) { return Hears(driver); });
        // Each piece's time counts from the request, not from when the piece before it went out,
        // so that the wake-up delay of one byte does not add to the next one's.
        auto due = arrived;
        for (const Piece& piece : pieces) {
            due += std::chrono::microseconds(piece.waitMicros);
            if (!WaitUnlessStopped(NextBatch(due))) return;
            if (options_.verbose) std::cerr << "reply: " << Hex(piece.bytes) << '\n';
            // Taken before the write: the master may hear the bytes before the write returns.
            MarkFrameEnd(std::chrono::steady_clock::now());
            WriteToLine(piece.bytes);
        }
    }

    // The TCP side never waits: what came is read, each whole request answered into its
    // connection's queue, and what is due sent as far as each master takes it.
    void ServeTcp(const std::vector<pollfd>& fds, std::chrono::steady_clock::time_point arrived) {
        std::vector<ModbusTcpServer::Request> requests;
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents) tcp_->Service(fds[i], arrived, requests);
        for (const ModbusTcpServer::Request& request : requests) bus_.AnswerTcpRequest(*tcp_, request, arrived);
        tcp_->Tick(std::chrono::steady_clock::now());
    }

    // A request already waiting when the frame before it ended was sent while the simulator was not
    // looking (stopped, or busy): when it came is not known, so it is not held to the silence.
    void MarkFrameEnd(std::chrono::steady_clock::time_point at) {
        lineQuietFrom_ = at;
        int waiting = 0;
        nextAlreadyWaiting_ = ::ioctl(pty_.MasterFd(), FIONREAD, &waiting) == 0 && waiting > 0;
    }

    // With a USB latency, what the adapter has gathered leaves when its timer next runs out: at the
    // next multiple of the period, counted from the simulator's start.
    std::chrono::steady_clock::time_point NextBatch(std::chrono::steady_clock::time_point due) const {
        if (options_.faults.usbLatencyMs <= 0) return due;
        const auto period = std::chrono::milliseconds(options_.faults.usbLatencyMs);
        const auto since = due - started_;
        return started_ + ((since + period - std::chrono::nanoseconds(1)) / period) * period;
    }

    // A request that comes before 3.5 characters of silence after the last frame on the line (the
    // reply before it, or a request that got none) would run into that frame on a real bus.
    void CheckGap(std::chrono::steady_clock::time_point arrived) {
        if (!options_.gapCheck || !lineQuietFrom_ || nextAlreadyWaiting_) return;
        LineTiming line = TimingOf(model_.Registers()[reg::kBaudRate], model_.Registers()[reg::kParity]);
        // A pseudo-terminal has no wire: the master keeps the silence of the speed it set on it.
        if (const int masterBaud = MasterBaud(); masterBaud > 0) line.baud = masterBaud;
        const long silence = line.baud > 19200 ? 1750 : (7 * 1000000L * line.bitsPerByte + 2 * line.baud - 1) / (2 * line.baud);
        const long gap = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(arrived - *lineQuietFrom_).count());
        if (gap >= silence) return;
        ++tooSoon_;
        std::cerr << "too soon: a request " << gap << " us after the frame before it (the line needs " << silence
                  << " us)\n";
    }

public:
    long TooSoon() const { return tooSoon_; }

private:

    // The pseudo-terminal keeps the line settings the master gave its end; a master's descriptor
    // reads them. 0 when they cannot be read.
    int MasterBaud() const {
        termios line{};
        if (::tcgetattr(pty_.MasterFd(), &line) != 0) return 0;
        return BaudOfSpeed(::cfgetospeed(&line));
    }

    bool MasterAtDriverBaud(const DriverModel& driver) const {
        const int baud = MasterBaud();
        return baud == 0 || baud == TimingOf(driver.Registers()[reg::kBaudRate], 0).baud;
    }

    static int BaudOfSpeed(speed_t speed) {
        constexpr struct { speed_t speed; int baud; } kSpeeds[] = {
            {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
        for (const auto& row : kSpeeds)
            if (row.speed == speed) return row.baud;
        return 0;
    }

    // Random bytes as fast as the line takes them; requests that come meanwhile are read and
    // dropped, so that the master's writes never block.
    void Flood(std::chrono::seconds duration) {
        if (options_.verbose) std::cerr << "flood: " << duration.count() << " s of random bytes\n";
        const auto end = std::chrono::steady_clock::now() + duration;
        std::vector<uint8_t> chunk(kFloodChunkBytes);
        while (!stopped_ && std::chrono::steady_clock::now() < end) {
            pollfd fds[2] = {{pty_.MasterFd(), POLLIN | POLLOUT, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, kFloodPollMs) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            if (fds[1].revents & POLLIN) stopped_ = true;
            if (fds[0].revents & POLLIN) line_.DiscardWaitingBytes();
            if (fds[0].revents & POLLOUT) {
                bus_.Faults().Scramble(chunk);
                [[maybe_unused]] const ssize_t written = ::write(pty_.MasterFd(), chunk.data(), chunk.size());
            }
        }
        if (options_.verbose) std::cerr << "flood: over\n";
    }

    // Waits until `due`; returns false, and marks the simulator stopped, when a stop signal came
    // during the wait.
    bool WaitUnlessStopped(std::chrono::steady_clock::time_point due) {
        const long micros = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(due - std::chrono::steady_clock::now()).count());
        if (micros <= 0) return true;
        pollfd stop{stopFd_, POLLIN, 0};
        const timespec wait{micros / 1000000, (micros % 1000000) * 1000};
        if (::ppoll(&stop, 1, &wait, nullptr) > 0 && (stop.revents & POLLIN)) stopped_ = true;
        return !stopped_;
    }

    void WriteToLine(const std::vector<uint8_t>& bytes) {
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(pty_.MasterFd(), bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            pollfd out{pty_.MasterFd(), POLLOUT, 0};
            if (n < 0 && errno == EAGAIN && ::poll(&out, 1, kWriteStallLimitMs) > 0) continue;
            std::cerr << "veltro9-sim: reply lost, the line takes no more bytes\n";
            return;
        }
    }

    const SimOptions& options_;
    DriverBus& bus_;
    const DriverModel& model_;  // the first driver, whose line settings the line check uses
    const PseudoTerminal& pty_;
    ModbusSlave line_;  // a single driver's requests, framed off the line by libmodbus
    int stopFd_;
    ModbusTcpServer* tcp_;  // null without --tcp
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool stopped_ = false;
    bool flooded_ = false;
    std::optional<std::chrono::steady_clock::time_point> lineQuietFrom_;  // when the line's last frame ended
    long tooSoon_ = 0;
    bool nextAlreadyWaiting_ = false;
};
// The pseudo-terminal under a fixed name, so that a master can find a restarted simulator where
// it left the old one. Only a link (or nothing) is replaced: a file at PATH is never overwritten.
class FixedLink {
public:
    FixedLink(const std::string& link, const std::string& target) : link_(link), target_(target) {
        if (link_.empty()) return;
        struct stat info {};
        if (::lstat(link_.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
            throw std::runtime_error(link_ + " exists and is not a symbolic link; not replaced");
        // Made beside it and renamed over it, so the name never points nowhere while it is replaced.
        const std::string fresh = link_ + ".new" + std::to_string(::getpid());
        ::unlink(fresh.c_str());
        if (::symlink(target_.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link_.c_str()) != 0) {
            const std::string reason = std::strerror(errno);
            ::unlink(fresh.c_str());
            throw std::runtime_error("cannot make the link " + link_ + ": " + reason);
        }
    }
    // Removed only while it still leads to this simulator's terminal: a newer one may own it.
    ~FixedLink() {
        if (link_.empty()) return;
        char leads[4096];
        const ssize_t n = ::readlink(link_.c_str(), leads, sizeof leads - 1);
        if (n > 0 && std::string(leads, static_cast<size_t>(n)) == target_) ::unlink(link_.c_str());
    }
    FixedLink(const FixedLink&) = delete;
    FixedLink& operator=(const FixedLink&) = delete;
    // The device a master opens.
    const std::string& Device() const { return link_.empty() ? target_ : link_; }

private:
    std::string link_;
    std::string target_;
};
// On a busy machine a paced chunk waits for a core like any other work, and the line runs slow. A
// real-time priority, where the system grants it, keeps the pace under load; the loop only ever
// sleeps to a deadline, so it takes no more of a core for it. Children start with the ordinary one.
void AskForRealTimePace(bool verbose) {
    sched_param priority{};
    priority.sched_priority = 1;
    const bool granted = ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0;
    if (verbose)
        std::cerr << "veltro9-sim: "
                  << (granted ? "real-time priority for the line's pace"
                              : "no real-time priority (" + std::string(std::strerror(errno)) + "); the pace may slip under load")
                  << '\n';
}

}  // namespace

int ServeDrivers(const SimOptions& options, DriverBus& bus) {
    const int stopFd = OpenStopSignals();
    // Not for a flood: it writes as fast as the line takes bytes, and at that priority would hold a core.
    if (options.faults.wireTime && options.faults.floodSeconds == 0) AskForRealTimePace(options.verbose);
    // The line's pace is kept to the microsecond; the default slack of the kernel's timers would
    // make every paced byte late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    PseudoTerminal pty;
    const FixedLink link(options.link, pty.Path());
    std::unique_ptr<ModbusTcpServer> tcp;
    if (options.tcpPort >= 0) tcp = std::make_unique<ModbusTcpServer>(uint16_t(options.tcpPort));
    Simulator simulator(options, bus, pty, stopFd, tcp.get());
    std::cout << link.Device() << std::endl;
    if (tcp) std::cout << tcp->Address() << std::endl;
    const std::string announcement = WriteSimAnnouncement(link.Device());
    if (announcement.empty()) std::cerr << "veltro9-sim: cannot announce the port to the configuration tool\n";
    simulator.Run();
    if (options.gapCheck) std::cerr << "veltro9-sim: " << simulator.TooSoon() << " requests came too soon\n";
    if (!announcement.empty()) ::unlink(announcement.c_str());
    ::close(stopFd);
    return 0;
}

const char* ServingNote() { return ""; }

}  // namespace veltro9::sim
