#pragma once
// The thin per-platform calls under the simulator's listening socket (sim_socket_posix.cpp,
// sim_socket_windows.cpp); sim_socket.cpp makes the listener from them, and from the socket calls
// both platforms name alike, the same way on both.

#include <cstdint>
#include <string>

#include "sim_socket.h"

#ifdef _WIN32
namespace veltro9::sim::calls {
using AddressLength = int;
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
namespace veltro9::sim::calls {
using AddressLength = socklen_t;
}
#endif

namespace veltro9::sim::calls {

// A TCP socket that does not block and is not handed to child processes; kNoSocket when none.
Socket OpenStream();
// The listener's port stays its own: a restarted simulator takes it back at once where the system
// keeps it a while (POSIX), and no second program may bind it beside us (Windows).
void KeepPortOwn(Socket listener);
// Why the last socket call failed, in the system's words.
std::string LastError();

}  // namespace veltro9::sim::calls
