#pragma once
// The state file: the driver's stored parameters, one "register=value" line each, so that they
// survive a restart like the driver's own memory.

#include <string>
#include <vector>

#include "driver_registers.h"

namespace veltro9::sim {

// Fills values from the file; a missing file leaves them empty. Returns "" or what is wrong.
std::string ReadStateFile(const std::string& path, std::vector<RegisterValue>& values);

// Writes a temporary file and renames it over path, so a failed save leaves the old file whole;
// creates the missing folders of path.
// Returns "" or what went wrong.
std::string WriteStateFile(const std::string& path, const std::vector<RegisterValue>& values);

}  // namespace veltro9::sim
