#include "link/sim_announcement.h"

#include <cstdlib>

// The simulated driver serves a pseudo-terminal, which Windows lacks: there is nothing to
// announce, and a simulator reached over the network is typed into the port box.
namespace veltro9 {

std::string SimAnnouncementDir() {
    const char* dir = std::getenv("VELTRO9_SIM_DIR");
    return dir ? dir : "";
}

std::string WriteSimAnnouncement(const std::string&) { return ""; }

std::vector<SimAnnouncement> ReadSimAnnouncements() { return {}; }

}  // namespace veltro9
