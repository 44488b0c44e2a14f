#pragma once
// The pseudo-terminal the simulated driver serves on. The simulator keeps the slave side open
// itself so that a master opening and closing the device never leaves it with a hang-up.

#include <string>

namespace veltro9::sim {

class PseudoTerminal {
public:
    // Throws std::runtime_error with the reason when no terminal can be had.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int MasterFd() const { return master_; }
    // The device a master opens, such as /dev/pts/7.
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace veltro9::sim
