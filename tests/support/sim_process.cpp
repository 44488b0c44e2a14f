/*
 * Runs the simulator as a child process and talks to its device on two levels. SimProcess sends
 * the child's stdout into a pipe and waits there for the device path, which a test then hands to
 * Master or RawLine. Master makes requests through libmodbus, and all its objects share one time
 * stamp that keeps their frames apart. RawLine moves plain bytes and uses poll timeouts to tell
 * where a burst or a reply ends.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "modbus/crc.h"

extern char** environ;

namespace veltro9::sim::test {

uint16_t Crc16(const Bytes& bytes) { return ModbusCrc16(bytes.data(), static_cast<uint16_t>(bytes.size())); }

Bytes WithCrc(Bytes frame) {
    const uint16_t crc = Crc16(frame);
    // Modbus sends the CRC low byte first, unlike its register values.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

namespace {
constexpr int kStartTimeoutMs = 10000;

// Reads byte by byte so that nothing after the newline leaves the pipe: a second call must still
// find the next line there. The time limit holds for each byte, not for the line. On a timeout or
// end of file the result is whatever came so far, perhaps nothing.
std::string ReadFirstLine(int fd) {
    std::string line;
    char c = 0;
    pollfd readable{fd, POLLIN, 0};
    while (::poll(&readable, 1, kStartTimeoutMs) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}
}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& workDir) {
    // Numbers the stderr files (sim1.stderr, sim2.stderr), so simulators sharing a workDir do not
    // overwrite each other's.
    static int started = 0;
    stderrFile_ = workDir + "/sim" + std::to_string(++started) + ".stderr";
    ::setenv("VELTRO9_SIM_DIR", (workDir + "/announce").c_str(), 1);
    // The parent closes its copy of the write end after the spawn. Otherwise a child that dies
    // early would not show as end of file, and ReadFirstLine would wait out its limit.
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(VELTRO9_SIM_BINARY)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // environ hands the child VELTRO9_SIM_DIR, which was set in this process above.
    const int rc = posix_spawn(&pid_, VELTRO9_SIM_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // A throwing constructor gets no destructor call, so the read end is closed by hand first.
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " VELTRO9_SIM_BINARY);
    }
    path_ = ReadFirstLine(out[0]);
    // Asked for only with --tcp, since waiting for a line that never comes would cost the full
    // time limit.
    if (std::find(args.begin(), args.end(), "--tcp") != args.end()) tcpAddress_ = ReadFirstLine(out[0]);
    ::close(out[0]);
}

SimProcess::~SimProcess() {
    if (pid_ > 0) Stop();
    ::unlink(stderrFile_.c_str());
}

int SimProcess::Stop() {
    // -1 here means there was no child left to stop.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

// Reads the file afresh on each call; the destructor deletes it, so ask while the object lives.
std::string SimProcess::Stderr() const {
    std::ifstream in(stderrFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Master::Master(const std::string& path, int slave, int timeoutMs)
    : ctx_(modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1)) {
    if (!ctx_) throw std::runtime_error("modbus_new_rtu");
    modbus_set_slave(ctx_, slave);
    modbus_set_response_timeout(ctx_, 0, static_cast<uint32_t>(timeoutMs) * 1000);
    if (modbus_connect(ctx_) != 0) throw std::runtime_error("cannot open " + path);
}

Master::~Master() {
    modbus_close(ctx_);
    modbus_free(ctx_);
}

// libmodbus sends a request as soon as it is asked to; the line's silence after the frame before
// (3.5 characters, 1.75 ms at this speed) is kept here, as the master under test keeps it.
// Across the masters of one test: a test opens one after the other on the same line.
namespace {
// Has no lock, so masters must not be used from several threads at once.
std::chrono::steady_clock::time_point lastFrameOfAnyMaster;
}  // namespace

void Master::KeepSilence() {
    constexpr auto kSilence = std::chrono::microseconds(1750);
    // Returns at once when that moment has passed, as it has before the first frame.
    std::this_thread::sleep_until(lastFrameOfAnyMaster + kSilence);
}

void Master::NoteFrame() { lastFrameOfAnyMaster = std::chrono::steady_clock::now(); }

std::vector<uint16_t> Master::Read(int first, int count) {
    KeepSilence();
    std::vector<uint16_t> values(static_cast<size_t>(count));
    // Its destructor stamps the time on both ways out, so a failed exchange is followed by the
    // same silence.
    const FrameDone done(*this);
    if (modbus_read_registers(ctx_, first, count, values.data()) != count) {
        // Saved at once, before later calls can change errno.
        lastError_ = errno;
        return {};
    }
    return values;
}

bool Master::Write(int address, uint16_t value) {
    KeepSilence();
    const FrameDone done(*this);
    const bool ok = modbus_write_register(ctx_, address, value) == 1;
    lastError_ = ok ? 0 : errno;
    return ok;
}

bool Master::Write(int first, const std::vector<uint16_t>& values) {
    KeepSilence();
    const FrameDone done(*this);
    const int count = static_cast<int>(values.size());
    const bool ok = modbus_write_registers(ctx_, first, count, values.data()) == count;
    lastError_ = ok ? 0 : errno;
    return ok;
}

RawLine::RawLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    // Without raw mode the terminal layer could echo bytes or translate them, such as a carriage
    // return into a newline.
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
}

RawLine::~RawLine() { ::close(fd_); }

void RawLine::Send(const Bytes& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write to the line failed");
}

Bytes RawLine::ReadUntilQuiet(int quietMs) {
    Bytes all;
    // With both limits equal, a single silent poll ends the reading, also when nothing came at
    // all.
    for (const Bytes& burst : ReadBursts(quietMs, quietMs)) all.insert(all.end(), burst.begin(), burst.end());
    return all;
}

std::vector<Bytes> RawLine::ReadBursts(int burstGapMs, int endQuietMs) {
    std::vector<Bytes> bursts;
    Bytes burst;
    uint8_t buffer[512];
    pollfd readable{fd_, POLLIN, 0};
    // quietFor grows by burstGapMs per silent poll and returns to 0 with each read. With a gap of
    // 20 and an end of 50, the first silent poll closes the burst and the third (60) ends the
    // reading. burstGapMs must be above 0, or silence would never add up.
    for (int quietFor = 0; quietFor < endQuietMs;) {
        if (::poll(&readable, 1, burstGapMs) <= 0) {
            quietFor += burstGapMs;
            if (!burst.empty()) bursts.push_back(std::move(burst));
            burst.clear();
            continue;
        }
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        burst.insert(burst.end(), buffer, buffer + n);
        quietFor = 0;
    }
    // Bytes are left here only when read failed or met the end of file; a silent poll has already
    // stored its burst.
    if (!burst.empty()) bursts.push_back(std::move(burst));
    return bursts;
}

// Bytes already in got count towards the total, so pass it empty. Each read is capped at what is
// still wanted, which leaves later bytes on the line, and the patience applies to each wait, not
// to the whole.
int RawLine::ReadsFor(size_t count, Bytes& got) {
    constexpr int kPatienceMs = 3000;
    int reads = 0;
    uint8_t buffer[512];
    pollfd readable{fd_, POLLIN, 0};
    while (got.size() < count && ::poll(&readable, 1, kPatienceMs) > 0) {
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
        ++reads;
    }
    return got.size() == count ? reads : 0;
}

}  // namespace veltro9::sim::test
