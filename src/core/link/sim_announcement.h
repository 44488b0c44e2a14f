#pragma once
// A running simulated driver announces its pseudo-terminal (on Windows its tcp://127.0.0.1:PORT)
// in a small file so that the port list can offer it beside the real ports. One file per simulator
// process: "<pid>.port", holding the device path on its first line. The simulator removes its file
// when it stops; a reader skips files whose process is gone.

#include <string>
#include <vector>

namespace veltro9 {

struct SimAnnouncement {
    long pid = 0;
    std::string devicePath;
};

// The folder the announcements live in: $VELTRO9_SIM_DIR when set, else
// $XDG_RUNTIME_DIR/veltro9-sim when that runtime folder is the user's own, else
// /tmp/veltro9-sim-<uid>. A folder is used only when it is a real folder (not a symbolic link)
// owned by the user and writable by no one else. On Windows %LOCALAPPDATA%\veltro9-sim.
std::string SimAnnouncementDir();

// Writes the announcement of this process, creating the folder with mode 0700; returns the file's
// path, or "" when it cannot be written or the folder is not the user's own.
std::string WriteSimAnnouncement(const std::string& devicePath);

// The announcements of simulators that are still running and whose device still exists; only
// regular files owned by the user count (on Windows: whose text is a tcp://127.0.0.1 address).
std::vector<SimAnnouncement> ReadSimAnnouncements();

// The text after the device path in the port list.
inline constexpr const char* kSimPortDescription = "VELTRO-9 模拟驱动器";

}  // namespace veltro9
