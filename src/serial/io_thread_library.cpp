#include "io_thread_library.h"

#include <utility>

namespace veltro9 {

int32_t IoThreadLibrary::SetReceiveNotification(const std::string& port, ReceiveNotification notify,
                                                int32_t value) {
    return OnIoThread([&] {
        Notifications* notifications = NotificationsOf(port);
        if (!notifications) return kFailed;
        notifications->notify = std::move(notify);
        notifications->notifyValue = value;
        // Bytes that came before the registration must not wait for the next arrival.
        if (BytesWaiting(port) > 0) ScheduleNotification(port);
        return kOk;
    });
}

int32_t IoThreadLibrary::SetLossNotification(const std::string& port, LossNotification notify) {
    return OnIoThread([&] {
        Notifications* notifications = NotificationsOf(port);
        if (!notifications) return kFailed;
        notifications->lost = std::move(notify);
        return kOk;
    });
}

void IoThreadLibrary::ScheduleNotification(const std::string& port) {
    Notifications* notifications = NotificationsOf(port);
    if (!notifications || !notifications->notify || notifications->queued) return;
    notifications->queued = io_.Post([this, port] { DeliverNotification(port); });
}

// Called again while bytes wait and the last call took some; a call that took none waits for
// the next arrival instead of spinning.
void IoThreadLibrary::DeliverNotification(const std::string& port) {
    Notifications* notifications = NotificationsOf(port);
    if (!notifications) return;
    notifications->queued = false;
    const int64_t waitingBefore = BytesWaiting(port);
    if (waitingBefore <= 0 || !notifications->notify) return;
    const ReceiveNotification notify = notifications->notify;  // the call may replace or close it
    notify(notifications->notifyValue);
    if (!NotificationsOf(port)) return;
    const int64_t waitingAfter = BytesWaiting(port);
    if (waitingAfter > 0 && waitingAfter < waitingBefore) ScheduleNotification(port);
}

void IoThreadLibrary::TellLoss(Notifications& notifications) {
    const LossNotification lost = std::move(notifications.lost);
    if (lost) lost();
}

}  // namespace veltro9
