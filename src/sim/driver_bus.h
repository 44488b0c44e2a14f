#pragma once
// The drivers one simulator serves, on its line or behind its TCP port: a request carried out by
// every driver at its address, their replies as the bus carries them (overlapping, or in turn),
// the faults' pieces of that reply, simulated time caught up and the parameters kept. Nothing here
// reads a line or a socket.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "driver_model.h"
#include "driver_slave.h"
#include "fault_injector.h"
#include "modbus_tcp_server.h"
#include "sim_options.h"

namespace veltro9::sim {

class DriverBus {
public:
    using Frame = std::vector<uint8_t>;
    // Whether a driver hears a request at all (a line at another baud rate is garbage to it).
    using Hears = std::function<bool(const DriverModel&)>;

    // models: the driver's, or one per address of a multi-drop line (options.addresses), the first
    // the one whose parameters the state file keeps. `advanced` runs after each catch-up of time.
    DriverBus(const SimOptions& options, const std::vector<DriverModel*>& models, std::function<void()> advanced);

    bool AnyInMotion() const;
    // Steps every model through the time since the last catch-up.
    void AdvanceTime();
    // Saves the first driver's parameters when they changed; says on stderr when it cannot.
    void SaveIfChanged();

    // Whether a driver answers at the request's address (or it is a broadcast); says which on
    // stderr with --verbose.
    bool Addressed(const Frame& request) const;
    // The pieces the faults make of the drivers' reply to an Addressed `request` (a whole frame
    // with a good CRC); none for a broadcast or a lost reply. `hears`: null when every driver
    // hears every request.
    std::vector<Piece> PlanReply(const Frame& request, const Hears& hears = {});
    // A Modbus TCP request carried out as the same RTU request on the line would be; its reply
    // goes back whole once the last of its planned pieces is due (the faults that delay or leave
    // out a reply apply; one that spoils it leaves it out, as a gateway drops a frame it cannot
    // check). Line checks and floods belong to the line.
    void AnswerTcpRequest(ModbusTcpServer& tcp, const ModbusTcpServer::Request& request,
                          std::chrono::steady_clock::time_point arrived);

    // The first driver's answers: the one a single driver's line receiver listens for.
    DriverSlave& FirstSlave() { return *drivers_.front().slave; }
    const DriverModel& FirstModel() const { return *drivers_.front().model; }
    size_t Size() const { return drivers_.size(); }
    FaultInjector& Faults() { return injector_; }

private:
    struct Driver {
        DriverModel* model;
        std::unique_ptr<DriverSlave> slave;
    };
    std::vector<Frame> Answers(const Frame& request, const DriverModel*& answering, const Hears& hears);

    const SimOptions& options_;
    std::vector<Driver> drivers_;
    FaultInjector injector_;
    std::function<void()> advanced_;
    std::chrono::steady_clock::time_point lastAdvance_ = std::chrono::steady_clock::now();
};

}  // namespace veltro9::sim
