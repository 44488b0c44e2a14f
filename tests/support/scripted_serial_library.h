#pragma once
// A fake serial library whose port-control calls return what the test scripts and are recorded
// in order ("Open ttyUSB1", "SetLine COM0 16 27", ...); bytes still flow as in the core's fake.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_serial_library.h"

namespace veltro9::testing {

class ScriptedSerialLibrary : public FakeSerialLibrary {
public:
    enum class Op { Open, SetLine, SetTimeouts, SetReceiveNotification, Close };

    // Every later call of `op` returns `result` (0 again lets it succeed).
    void Script(Op op, int32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[op] = result;
    }
    std::vector<std::string> TakeCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> taken;
        taken.swap(calls_);
        return taken;
    }
    // The notification registered last, so a test can stand in for the I/O thread.
    ReceiveNotification Notification() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notification_;
    }

    int32_t Open(const std::string& port) override { return Record(Op::Open, "Open " + port); }
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override {
        return Record(Op::SetLine,
                      "SetLine " + port + " " + std::to_string(baudCode) + " " + std::to_string(lineMode));
    }
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override {
        return Record(Op::SetTimeouts, "SetTimeouts " + port + " " + std::to_string(readTimeout) + " " +
                                           std::to_string(writeTimeout));
    }
    int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify,
                                   int32_t value) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            notification_ = std::move(notify);
        }
        return Record(Op::SetReceiveNotification,
                      "SetReceiveNotification " + port + " " + std::to_string(value));
    }
    // Kept, not recorded among the calls: the test pulls the adapter by calling it.
    int32_t SetLossNotification(const std::string&, LossNotification notify) override {
        std::lock_guard<std::mutex> lock(mutex_);
        loss_ = std::move(notify);
        return 0;
    }
    LossNotification Loss() {
        std::lock_guard<std::mutex> lock(mutex_);
        return loss_;
    }
    int32_t Close(const std::string& port) override {
        FakeSerialLibrary::Close(port);
        const int32_t result = Record(Op::Close, "Close " + port);
        // A close ends an open still under way, as the contract asks.
        if (OpenDone held = TakeHeldOpen(port)) held(-1);
        return result;
    }

    // A background open is held, as a gateway slow to accept, until EndOpen says how it went.
    void OpenInBackground(const std::string& port, OpenDone done) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("OpenInBackground " + port);
        heldOpens_[port] = std::move(done);
    }
    bool OpenHeld(const std::string& port) {
        std::lock_guard<std::mutex> lock(mutex_);
        return heldOpens_.count(port) != 0;
    }
    // Ends the held open from another thread, as the library's I/O thread would; false when none
    // was held.
    bool EndOpen(const std::string& port, int32_t result) {
        OpenDone held = TakeHeldOpen(port);
        if (!held) return false;
        std::thread ioThread([&] { held(result); });
        ioThread.join();
        return true;
    }

private:
    OpenDone TakeHeldOpen(const std::string& port) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = heldOpens_.find(port);
        if (found == heldOpens_.end()) return {};
        OpenDone held = std::move(found->second);
        heldOpens_.erase(found);
        return held;
    }

    int32_t Record(Op op, std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        const auto scripted = results_.find(op);
        return scripted == results_.end() ? 0 : scripted->second;
    }

    std::mutex mutex_;
    std::map<Op, int32_t> results_;
    std::vector<std::string> calls_;
    ReceiveNotification notification_;
    LossNotification loss_;
    std::map<std::string, OpenDone> heldOpens_;
};

}  // namespace veltro9::testing
