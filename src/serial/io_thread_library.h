#pragma once
// What the serial port library and the network library share: the I/O thread their ports live
// on, the calls from other threads handed to it and waited for, and the delivery of a port's
// receive and loss notifications there. Each library keeps its own ports and says, for a port
// name, where its notifications are kept and how many received bytes wait.

#include <cstdint>
#include <functional>
#include <string>

#include "io_thread.h"
#include "link/serial_library.h"

namespace veltro9 {

class IoThreadLibrary : public SerialLibrary {
public:
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = -1;
    // Received bytes kept for the notification at most, a few kilobytes beyond the longest reply
    // (260 bytes); beyond it the oldest are discarded, so a line that floods the port costs
    // bounded memory and the newest bytes, the likeliest to answer the request, are the ones kept.
    static constexpr int32_t kReadBufferLimit = 4096;

    // Ends the I/O thread, closing on it what is still open; later calls fail. The destructor
    // does it too, but a program whose library outlives its QCoreApplication calls it first: a
    // Qt thread must not outlive the application (a static Qt's Windows event dispatcher crashes).
    void Shutdown() {
        io_.Stop([this] { CloseAllHere(); });
    }

    int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify,
                                   int32_t value) override;
    int32_t SetLossNotification(const std::string& port, LossNotification notify) override;

protected:
    // A usable port's notifications; I/O thread only.
    struct Notifications {
        ReceiveNotification notify;
        LossNotification lost;
        int32_t notifyValue = 0;
        bool queued = false;  // a delivery is queued on the thread
    };

    IoThreadLibrary() = default;
    ~IoThreadLibrary() override = default;

    // Runs `operation` on the I/O thread and waits for its result; kFailed once the thread has stopped.
    template <typename Operation>
    int32_t OnIoThread(Operation operation) {
        int32_t result = kFailed;
        if (!io_.Call([&] { result = operation(); })) return kFailed;
        return result;
    }
    // Every port closed, on the I/O thread as it ends. Each library calls Shutdown() from its own
    // destructor too, while its ports still exist.
    virtual void CloseAllHere() = 0;

    // The notifications of `port` while it is usable (open, its device or gateway there), else
    // nullptr; and the received bytes waiting for the notification. I/O thread only.
    virtual Notifications* NotificationsOf(const std::string& port) = 0;
    virtual int64_t BytesWaiting(const std::string& port) = 0;

    // Queued, never called from inside a Qt signal or from inside the notification itself, so
    // that calls for one port never overlap and a notification never runs within another.
    void ScheduleNotification(const std::string& port);
    // The loss notification, taken out first: the call may close the port, which ends its entry.
    static void TellLoss(Notifications& notifications);

    IoThread io_;

private:
    void DeliverNotification(const std::string& port);
};

}  // namespace veltro9
