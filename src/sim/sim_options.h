#pragma once
// The command line of veltro9-sim.

#include <string>
#include <vector>

#include "driver_model.h"
#include "fault_injector.h"
#include "driver_slave.h"

namespace veltro9::sim {

struct SimOptions {
    DriverIdentity identity;
    DriverEnvironment environment;
    Mechanics mechanics;
    std::string truthFile;  // "" for none
    FaultSettings faults;
    AnswerOverrides overrides;
    // More than one: a multi-drop line, one driver at each (identity.address is the first).
    std::vector<uint16_t> addresses;
    bool inTurn = false;  // drivers sharing an address answer one after the other
    std::string stateFile;
    std::string link;  // the fixed name the pseudo-terminal is served under, "" for none
    int tcpPort = -1;  // serve Modbus TCP on 127.0.0.1 at this port too (0: one the system picks); -1 none
    double timeScale = 1.0;
    bool lineCheck = false;
    bool gapCheck = false;  // count the requests that come before the line's silence
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Fills options from the arguments after the program name; on a bad one returns a message that
// names it and what it takes, else "".
std::string ParseOptions(int argc, const char* const* argv, SimOptions& options);

std::string HelpText();

}  // namespace veltro9::sim
