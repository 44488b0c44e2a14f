#pragma once
// paraset.ini: the operator's baud-rate and parity choice, carried from one run to the next.

#include <cstdint>
#include <string>
#include <vector>

namespace veltro9 {

struct ParasetLocation {
    std::string besideExecutable;  // <folder of the executable>/paraset.ini
    std::string userConfig;        // <user's configuration folder>/paraset.ini
};

struct ParasetValues {
    int32_t baudrate = 0;  // item index of the baud-rate box, -1 for none
    int32_t check = 0;     // item index of the parity box, -1 for none
    // The windows' language, in a section of its own so that copies that do not know it keep
    // their two keys and leave it alone. 0 Chinese, 1 English; other values are not ours.
    int32_t language = 0;
    // The network ports (gateways) opened before, the latest first, at most kRememberedNetworkPorts;
    // in a section of their own, written only once there is one.
    std::vector<std::string> networkPorts{};
    // 1: the operator asked not to be told again that the driver's link-loss stop is off; in a
    // section of its own, written only once it was chosen.
    int32_t linkGuardNeverAsk = 0;
    // Where the file dialogs open: the folders of the last backup and the last export (CSV,
    // picture, log) chosen, in a section of their own, written only once there is one.
    std::string backupFolder{};
    std::string exportFolder{};
};

constexpr size_t kRememberedNetworkPorts = 8;

// `port` first, then the others without it, cut to kRememberedNetworkPorts.
std::vector<std::string> WithNetworkPortFirst(std::vector<std::string> ports, const std::string& port);

// The file the settings are read from: the one the last write went to; a file that cannot be
// read is passed over.
std::string ParasetReadPath(const ParasetLocation& where);

// Missing file, section or key, or a value that is not a whole number, give 0.
ParasetValues ReadParaset(const ParasetLocation& where);

struct ParasetWriteResult {
    std::string writtenTo;  // empty when neither place could be written
    std::string error;      // why the last place tried failed
};

// Writes the keys, keeping every other line of the file that was read. Beside the executable
// when that folder is writable and the file there is missing or one the user may read and write,
// else in the user's folder (created when missing). A file the user cannot read or has made
// read-only is never replaced.
ParasetWriteResult WriteParaset(const ParasetLocation& where, const ParasetValues& values);

}  // namespace veltro9
