// The simulated drivers on Windows: Modbus TCP only, as Windows has no pseudo-terminal. One loop
// polls the TCP connections; Ctrl+C, Ctrl+Break or closing the console window stops it.

// Winsock's header (by sim_socket.h) before windows.h, which would bring the old one.
#include "sim_socket.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "driver_bus.h"
#include "fault_options.h"
#include "modbus_tcp_server.h"
#include "link/sim_announcement.h"
#include "serve.h"

namespace veltro9::sim {
namespace {

// A motor in motion is caught up this often, so that its link-loss stop and its truth show while
// no master asks; a stop is seen within this too.
constexpr int kWakeMs = 20;
// An idle simulator still looks for a stop this often.
constexpr int kIdleWakeMs = 200;

// A closed console gives a program about five seconds before it is ended; the last save and the
// announcement's removal take far less.
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<bool> stopAsked{false};
HANDLE servedToTheEnd = nullptr;  // set once the loop has stopped and tidied up

// Called on a thread of its own: the loop sees the flag at its next wake. Ctrl+C and Ctrl+Break
// are then done with; a closed console, a logoff or a shutdown end the process as soon as this
// returns, so it waits for the loop to have saved and removed its announcement.
BOOL WINAPI AskToStop(DWORD event) {
    stopAsked = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(servedToTheEnd, kCloseGraceMs);
    return TRUE;
}

class TcpSimulator {
public:
    TcpSimulator(DriverBus& bus, ModbusTcpServer& tcp) : bus_(bus), tcp_(tcp) {}

    void Run() {
        while (!stopAsked) {
            const auto now = std::chrono::steady_clock::now();
            std::vector<pollfd> entries = tcp_.PollEntries(now);
            int timeout = tcp_.MillisToNextEvent(now);
            const int wake = bus_.AnyInMotion() ? kWakeMs : kIdleWakeMs;
            timeout = timeout < 0 ? wake : std::min(timeout, wake);
            if (PollSockets(entries, timeout) < 0) throw std::runtime_error("WSAPoll failed");
            const auto arrived = std::chrono::steady_clock::now();
            bus_.AdvanceTime();
            std::vector<ModbusTcpServer::Request> requests;
            for (const pollfd& entry : entries)
                if (entry.revents) tcp_.Service(entry, arrived, requests);
            for (const ModbusTcpServer::Request& request : requests) bus_.AnswerTcpRequest(tcp_, request, arrived);
            tcp_.Tick(std::chrono::steady_clock::now());
            bus_.SaveIfChanged();
        }
        bus_.AdvanceTime();  // what happened since the last request (a learning that ended) is kept too
        bus_.SaveIfChanged();
    }

private:
    DriverBus& bus_;
    ModbusTcpServer& tcp_;
};

}  // namespace

int ServeDrivers(const SimOptions& options, DriverBus& bus) {
    if (options.tcpPort < 0) {
        std::cerr << "veltro9-sim: on Windows the simulator serves Modbus TCP only: give --tcp PORT (0: any free port)\n";
        return 2;
    }
    const struct {
        bool given;
        const OptionInfo& option;
    } lineOnly[] = {{!options.link.empty(), kOptLink},        {options.lineCheck, kOptLineCheck},
                    {options.gapCheck, kOptGapCheck},         {options.faults.floodSeconds > 0, kFaultFlood},
                    {options.faults.echo, kFaultEcho},        {options.faults.usbLatencyMs > 0, kFaultUsbLatency}};
    for (const auto& each : lineOnly) {
        if (!each.given) continue;
        std::cerr << "veltro9-sim: " << each.option.name << " is for the pseudo-terminal, which Windows does not have\n";
        return 2;
    }
    servedToTheEnd = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(AskToStop, TRUE);
    ModbusTcpServer tcp(uint16_t(options.tcpPort));
    TcpSimulator simulator(bus, tcp);
    std::cout << tcp.Address() << std::endl;
    const std::string announcement = WriteSimAnnouncement(tcp.Address());
    if (announcement.empty()) std::cerr << "veltro9-sim: cannot announce the port to the configuration tool\n";
    simulator.Run();
    if (!announcement.empty()) ::DeleteFileW(std::filesystem::u8path(announcement).c_str());
    ::SetEvent(servedToTheEnd);
    return 0;
}

const char* ServingNote() {
    return "\nOn Windows, which has no pseudo-terminal, it serves Modbus TCP only: --tcp PORT is needed, the\n"
           "address is the first line of output, Ctrl+C or closing the console stops it, and the options of\n"
           "the line (--link, --line-check, --gap-check, --flood, --echo, --usb-latency) are refused.\n";
}

}  // namespace veltro9::sim
