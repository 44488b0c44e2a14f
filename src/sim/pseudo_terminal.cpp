/*
 * Opens both ends of a pseudo-terminal, puts it in raw mode so that binary frames pass unchanged,
 * and holds both descriptors until destruction.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace veltro9::sim {

namespace {
[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("cannot create the pseudo-terminal (") + step + "): " + std::strerror(errno));
}
}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    char name[128];
    // The slave side cannot be opened until it is unlocked, so these calls come before the open
    // below.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        Fail("grantpt");
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    // A throwing constructor runs no destructor, so whatever is open by now is closed here before
    // Fail() throws.
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        Fail("open slave");
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    // Replies must never block the simulator when nobody reads them.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    ::close(slave_);
    ::close(master_);
}

}  // namespace veltro9::sim
