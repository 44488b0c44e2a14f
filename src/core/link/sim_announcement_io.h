#pragma once
// The thin per-platform calls under the reading of the simulators' announcements
// (sim_announcement_posix.cpp, sim_announcement_windows.cpp); sim_announcement.cpp reads the
// folder with them the same way on both.

#include <filesystem>
#include <string>

namespace veltro9::announcement {

// The folder to read, "" when there is none to trust.
std::string FolderToRead();
// Whether an announcement file is one to believe (on POSIX: a regular file of the user's own).
bool FileCounts(const std::filesystem::path& file);
// Whether the process of that number is still a running simulator.
bool SimulatorRunning(long pid);
// Whether the first line of a file names a port to offer.
bool PortUsable(const std::string& port);

}  // namespace veltro9::announcement
