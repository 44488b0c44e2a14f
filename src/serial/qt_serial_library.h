#pragma once
// The serial library over QSerialPort. Every port lives on one I/O thread, started on first use;
// calls from other threads are handed to it and wait for their result, except Write, which is
// queued in order and returns at once (its count then means the bytes were taken for an open
// port whose device was present). The receive notification runs on the I/O thread and may
// call WaitingCount, Read and Write from there.
//
// Receiving needs a QCoreApplication (Qt delivers the port's events through it). The object
// itself may be built before the application exists and destroyed after it is gone: closing a
// port and the destructor do not need it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "io_thread.h"
#include "serial/serial_library.h"

namespace veltro9 {

class QtSerialLibrary : public SerialLibrary {
public:
    // Received bytes kept for the notification at most, a few kilobytes beyond the longest reply
    // (260 bytes); beyond it the oldest are discarded, so a line that floods the port costs
    // bounded memory and the newest bytes, the likeliest to answer the request, are the ones kept.
    static constexpr int32_t kReadBufferLimit = 4096;

    QtSerialLibrary();
    ~QtSerialLibrary() override;
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

    int32_t Open(const std::string& port) override;
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override;
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override;
    int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify,
                                   int32_t value) override;
    int32_t WaitingCount(const std::string& port) override;
    int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) override;
    int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) override;
    int32_t Close(const std::string& port) override;
    void ExpectReply(const std::string& port, int32_t bytes) override;
    int32_t SetLossNotification(const std::string& port, LossNotification notify) override;

private:
    struct OpenPort;

    template <typename Operation>
    int32_t OnIoThread(Operation operation);

    // These run on the I/O thread.
    int32_t OpenHere(const std::string& port);
    int32_t SetLineHere(const std::string& port, int32_t baudCode, int32_t lineMode);
    int32_t SetTimeoutsHere(const std::string& port, int32_t readTimeout, int32_t writeTimeout);
    int32_t SetReceiveNotificationHere(const std::string& port, ReceiveNotification notify,
                                       int32_t value);
    int32_t WaitingCountHere(const std::string& port);
    int32_t ReadHere(const std::string& port, uint8_t* buffer, int32_t length);
    int32_t WriteHere(const std::string& port, const uint8_t* buffer, int32_t length);
    int32_t CloseHere(const std::string& port);
    void ExpectReplyHere(const std::string& port, int32_t bytes);
    int32_t TakeExpectedReply(const std::string& port);
    bool GatherRestOfReply(const std::string& port);
    OpenPort* UsablePort(const std::string& port);
    void DiscardBeyondLimit(const std::string& port);
    void ScheduleNotification(const std::string& port);
    void DeliverNotification(const std::string& port);
    void MarkDeviceLost(const std::string& port);
    void ReleaseLostDevice(const std::string& port);
    void SetUsable(const std::string& port, bool usable);
    bool IsUsable(const std::string& port);

    std::map<std::string, std::unique_ptr<OpenPort>> ports_;  // I/O thread only
    std::mutex usableMutex_;
    std::set<std::string> usable_;  // open and its device present; lets Write answer without waiting
    std::map<std::string, int32_t> expectedReplies_;  // said by other threads, taken by their Write
    IoThread io_;                   // last member: stopped first, while the ports still exist
};

}  // namespace veltro9
