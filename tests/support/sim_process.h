#pragma once
// veltro9-sim as a child process for the tests, and two ways to talk to it: libmodbus's client
// API, and the raw line for looking at the bytes themselves.

#include <modbus.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veltro9::sim::test {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS by the master's own code, independent of libmodbus that builds the replies.
uint16_t Crc16(const Bytes& bytes);
Bytes WithCrc(Bytes frame);

class SimProcess {
public:
    // Starts veltro9-sim with the arguments and waits for the device path on its first output line.
    // Its announcements go to workDir/announce, its diagnostics to a file in workDir.
    SimProcess(const std::vector<std::string>& args, const std::string& workDir);
    ~SimProcess();

    const std::string& Path() const { return path_; }
    // With --tcp: "tcp://127.0.0.1:PORT", the second line of its output; else "".
    const std::string& TcpAddress() const { return tcpAddress_; }
    pid_t Pid() const { return pid_; }
    // Sends SIGTERM and returns the exit status as waitpid gives it.
    int Stop();
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::string path_;
    std::string tcpAddress_;
    std::string stderrFile_;
};

// A libmodbus master on the simulator's device.
class Master {
public:
    explicit Master(const std::string& path, int slave = 1, int timeoutMs = 1000);
    ~Master();
    modbus_t* operator->() const { return ctx_; }
    modbus_t* get() const { return ctx_; }

    // The registers, or an empty vector with the libmodbus error in LastError().
    std::vector<uint16_t> Read(int first, int count);
    bool Write(int address, uint16_t value);
    bool Write(int first, const std::vector<uint16_t>& values);
    int LastError() const { return lastError_; }

private:
    // Marks the end of an exchange, however it ended.
    struct FrameDone {
        explicit FrameDone(Master& master) : master(master) {}
        ~FrameDone() { master.NoteFrame(); }
        Master& master;
    };
    void KeepSilence();
    void NoteFrame();

    modbus_t* ctx_;
    int lastError_ = 0;
};

// The device opened raw, to send any bytes and to see every byte that comes back.
class RawLine {
public:
    explicit RawLine(const std::string& path);
    ~RawLine();
    void Send(const Bytes& bytes);
    // Every byte that arrives until the line has been quiet for quietMs.
    Bytes ReadUntilQuiet(int quietMs = 300);
    // The bytes in bursts: a burst ends when the line is quiet for burstGapMs, the reading when it
    // has been quiet for endQuietMs.
    std::vector<Bytes> ReadBursts(int burstGapMs, int endQuietMs);
    // How many separate reads it took to collect count bytes (0 when they did not all come).
    int ReadsFor(size_t count, Bytes& got);

private:
    int fd_;
};

}  // namespace veltro9::sim::test
