#pragma once
// The few socket calls of the simulator's Modbus TCP side: BSD sockets on POSIX, Winsock on
// Windows (sim_socket_posix.cpp, sim_socket_windows.cpp), both polled with pollfd entries.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltro9::sim {

#ifdef _WIN32
using Socket = SOCKET;
#else
using Socket = int;
#endif
inline const Socket kNoSocket = Socket(~Socket(0));

// A non-blocking socket listening on 127.0.0.1:port (0: a free port the system chooses), its port
// taken by no other program meanwhile. Throws std::runtime_error with the reason when it cannot.
Socket ListenOnLoopback(uint16_t port, int backlog);
uint16_t BoundPort(Socket socket);
// A waiting connection, non-blocking; kNoSocket when none waits.
Socket AcceptWaiting(Socket listener);
void CloseSocket(Socket socket);

// Bytes moved (> 0); kWouldBlock when the socket cannot take or give any now; 0 when the peer
// closed or the connection failed.
inline constexpr long kWouldBlock = -1;
long ReceiveSome(Socket socket, uint8_t* bytes, size_t size);
long SendSome(Socket socket, const uint8_t* bytes, size_t size);

// poll() over sockets only: the number of entries with events, or -1 (an interrupted wait is 0).
int PollSockets(std::vector<pollfd>& entries, int timeoutMs);

}  // namespace veltro9::sim
