#pragma once
// Where the simulated drivers are served until a stop: on POSIX on a pseudo-terminal, and on
// Modbus TCP too with --tcp (serve_posix.cpp); on Windows, which has no pseudo-terminal, on
// Modbus TCP only (serve_windows.cpp). Each prints the addresses a master opens, one a line, and
// announces the simulator to the configuration tool's port list.

#include <vector>

#include "driver_bus.h"
#include "sim_options.h"

namespace veltro9::sim {

// The exit status: 0 after a stop, 2 for options this platform cannot serve. Throws
// std::runtime_error when the line or the port cannot be had.
int ServeDrivers(const SimOptions& options, DriverBus& bus);

// What --help adds about this platform's way of serving: "" where it serves as the help says.
const char* ServingNote();

}  // namespace veltro9::sim
