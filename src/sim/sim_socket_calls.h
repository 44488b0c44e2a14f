#pragma once
// The thin per-platform calls under the simulator's listening socket (sim_socket_posix.cpp,
// sim_socket_windows.cpp); sim_socket.cpp makes the listener from them the same way on both.

#include <cstdint>
#include <string>

#include "sim_socket.h"

namespace veltro9::sim::calls {

// A TCP socket that does not block and is not handed to child processes; kNoSocket when none.
Socket OpenStream();
// The listener's port stays its own: a restarted simulator takes it back at once where the system
// keeps it a while (POSIX), and no second program may bind it beside us (Windows).
void KeepPortOwn(Socket listener);
bool BindLoopback(Socket socket, uint16_t port);
bool Listen(Socket socket, int backlog);
// Why the last socket call failed, in the system's words.
std::string LastError();

}  // namespace veltro9::sim::calls
