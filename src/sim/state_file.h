#pragma once
// The state file: the driver's stored parameters, one "register=value" line each, so that they
// survive a restart like the driver's own memory.

#include <cstddef>
#include <string>
#include <vector>

#include "driver_registers.h"

namespace veltro9::sim {

// A state file holds one line per stored register: far less than this.
constexpr size_t kStateFileBytesAtMost = 64 * 1024;

// Fills values from the file; a missing file leaves them empty. Returns "" or what is wrong
// (also for what is not a regular file, or is larger than kStateFileBytesAtMost).
std::string ReadStateFile(const std::string& path, std::vector<RegisterValue>& values);

// Writes a temporary file and renames it over path, so a failed save leaves the old file whole;
// creates the missing folders of path.
// Returns "" or what went wrong.
std::string WriteStateFile(const std::string& path, const std::vector<RegisterValue>& values);

}  // namespace veltro9::sim
