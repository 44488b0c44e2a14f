/*
 * Runs one request through the simulated drivers and shapes what comes back. Addressed filters
 * first; PlanReply has each addressed driver execute the request, merges several replies into one
 * frame and lets the fault injector cut it into timed pieces. AnswerTcpRequest takes the same path
 * and joins the pieces into one reply with one due time. The models are not owned here and must
 * outlive the bus.
 */
#include "driver_bus.h"

#include <algorithm>
#include <iostream>

#include "multi_drop.h"
#include "state_file.h"
#include "util/hex_bytes.h"

namespace veltro9::sim {

namespace {
std::string Hex(const std::vector<uint8_t>& bytes) {
    return FormatHexBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
}
}  // namespace

DriverBus::DriverBus(const SimOptions& options, const std::vector<DriverModel*>& models, std::function<void()> advanced)
    : options_(options), injector_(options.faults), advanced_(std::move(advanced)) {
    for (size_t i = 0; i < models.size(); ++i) {
        // Entry i of the address list belongs to model i, so a list must be at least as long as
        // `models`.
        const int address = options.addresses.empty() ? options.identity.address : options.addresses[i];
        drivers_.push_back({models[i], std::make_unique<DriverSlave>(address, *models[i], options.overrides)});
    }
}

bool DriverBus::AnyInMotion() const {
    return std::any_of(drivers_.begin(), drivers_.end(), [](const Driver& driver) { return driver.model->InMotion(); });
}

void DriverBus::AdvanceTime() {
    // The clock is read once, so the drivers all move by the same span. With a timeScale of 2, 5
    // ms of real time move the models by 10 ms.
    const auto now = std::chrono::steady_clock::now();
    for (Driver& driver : drivers_)
        driver.model->Advance(std::chrono::duration<double>(now - lastAdvance_).count() * options_.timeScale);
    lastAdvance_ = now;
    advanced_();
}

void DriverBus::SaveIfChanged() {
    DriverModel& first = *drivers_.front().model;
    // Without a state file the changed flag is left alone; otherwise asking clears it, so several
    // changes between two calls make one save.
    if (options_.stateFile.empty() || !first.TakeParametersChanged()) return;
    const std::string error = WriteStateFile(options_.stateFile, first.PersistentValues());
    if (!error.empty()) std::cerr << "veltro9-sim: cannot save the parameters: " << error << '\n';
}

bool DriverBus::Addressed(const Frame& request) const {
    const bool anyAtAddress = std::any_of(drivers_.begin(), drivers_.end(), [&](const Driver& driver) {
        return request[0] == driver.slave->Address();
    });
    if (!anyAtAddress && request[0] != 0) {
        if (options_.verbose) std::cerr << "ignored: a frame for another slave\n";
        return false;
    }
    if (options_.verbose) std::cerr << "request: " << Hex(request) << '\n';
    return true;
}

// Every driver at the request's address carries it out; broadcasts reach them all and get no reply.
std::vector<DriverBus::Frame> DriverBus::Answers(const Frame& request, const DriverModel*& answering,
                                                 const Hears& hears) {
    std::vector<Frame> replies;
    for (Driver& driver : drivers_) {
        if (request[0] != 0 && request[0] != driver.slave->Address()) continue;
        if (hears && !hears(*driver.model)) continue;
        if (!answering) answering = driver.model;
        Frame reply = driver.slave->Answer(request);
        if (!reply.empty()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::vector<Piece> DriverBus::PlanReply(const Frame& request, const Hears& hears) {
    const DriverModel* answering = nullptr;
    const std::vector<Frame> replies = Answers(request, answering, hears);
    if (replies.empty()) return {};
    const auto& registers = (answering ? *answering : *drivers_.front().model).Registers();
    const LineTiming line = TimingOf(registers[reg::kBaudRate], registers[reg::kParity]);
    const Frame reply = replies.size() == 1 ? replies.front() : options_.inTurn ? InTurn(replies) : Overlap(replies);
    std::vector<Piece> pieces = injector_.Plan(reply, request.size(), line);
    if (options_.verbose && pieces.empty()) std::cerr << "reply: none\n";
    return pieces;
}

void DriverBus::AnswerTcpRequest(ModbusTcpServer& tcp, const ModbusTcpServer::Request& request,
                                 std::chrono::steady_clock::time_point arrived) {
    if (options_.verbose) std::cerr << "tcp request: " << Hex(request.rtu) << '\n';
    // Four bytes are the least an RTU frame can have: address, function and two of CRC. A function
    // code with 0x80 set marks an exception reply, not a request. The length is tested before the
    // frame is indexed.
    if (request.rtu.size() < 4 || (request.rtu[1] & 0x80) || !Addressed(request.rtu)) return;
    const std::vector<Piece> pieces = PlanReply(request.rtu);
    if (pieces.empty()) return;
    Frame reply;
    // The waits add up: pieces waiting 2000 and 500 µs are due 2500 µs after arrival, as one
    // reply.
    auto due = arrived;
    for (const Piece& piece : pieces) {
        due += std::chrono::microseconds(piece.waitMicros);
        reply.insert(reply.end(), piece.bytes.begin(), piece.bytes.end());
    }
    if (options_.verbose) std::cerr << "tcp reply: " << Hex(reply) << '\n';
    tcp.Answer(request, reply, due);
}

}  // namespace veltro9::sim
