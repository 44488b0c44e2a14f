#pragma once
// The serial library over QSerialPort. Every port lives on one I/O thread, started on first use;
// calls from other threads are handed to it and wait for their result, except Write, which hands
// the bytes to the device from the caller's thread (what the device cannot take at once queues on
// the I/O thread, and later writes queue behind it) and returns at once: its count then means the
// bytes were taken for an open port whose device was present. The receive notification runs on
// the I/O thread and may call WaitingCount, Read and Write from there.
//
// Receiving needs a QCoreApplication (Qt delivers the port's events through it). The object
// itself may be built before the application exists and destroyed after it is gone: closing a
// port and the destructor do not need it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "io_thread_library.h"

namespace veltro9 {

class QtSerialLibrary : public IoThreadLibrary {
public:

    QtSerialLibrary();
    ~QtSerialLibrary() override;
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

    int32_t Open(const std::string& port) override;
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override;
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override;
    int32_t WaitingCount(const std::string& port) override;
    int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) override;
    int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) override;
    int32_t Close(const std::string& port) override;
    void ExpectReply(const std::string& port, int32_t bytes) override;
    int32_t DiscardInput(const std::string& port) override;

private:
    struct OpenPort;

    void CloseAllHere() override;
    Notifications* NotificationsOf(const std::string& port) override;
    int64_t BytesWaiting(const std::string& port) override;

    // These run on the I/O thread.
    int32_t OpenHere(const std::string& port);
    int32_t SetLineHere(const std::string& port, int32_t baudCode, int32_t lineMode);
    int32_t SetTimeoutsHere(const std::string& port, int32_t readTimeout, int32_t writeTimeout);
    int32_t WaitingCountHere(const std::string& port);
    int32_t ReadHere(const std::string& port, uint8_t* buffer, int32_t length);
    int32_t CloseHere(const std::string& port);
    int32_t DiscardInputHere(const std::string& port);
    void FinishWriteHere(const std::string& port, const std::vector<uint8_t>& bytes);
    void NoteWriteDrained(const std::string& port);
    int32_t TakeExpectedReply(const std::string& port);
    bool GatherRestOfReply(const std::string& port);
    OpenPort* UsablePort(const std::string& port);
    void DiscardBeyondLimit(const std::string& port);
    void MarkDeviceLost(const std::string& port);
    void ReleaseLostDevice(const std::string& port);
    void AddLine(const std::string& port, int fd);
    void RemoveLine(const std::string& port);

    // What every thread may use of a usable port (open, its device present).
    struct LineEnd {
        int fd = -1;
        int32_t expectedReply = 0;  // the length of the reply to the last request, until it starts
        size_t handedOver = 0;      // writes queued on the I/O thread, not yet given to QSerialPort
        bool draining = false;      // QSerialPort still holds bytes the device has not taken
    };
    std::map<std::string, std::unique_ptr<OpenPort>> ports_;  // I/O thread only
    std::mutex linesMutex_;
    std::map<std::string, LineEnd> lines_;
};

}  // namespace veltro9
