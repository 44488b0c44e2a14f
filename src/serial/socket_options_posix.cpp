/*
 * Sets TCP_QUICKACK on a socket where the platform defines it; elsewhere, or for a negative
 * descriptor, does nothing.
 */
#include "socket_options.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace veltro9 {

void AskForQuickAcks(qintptr descriptor) {
#ifdef TCP_QUICKACK
    if (descriptor < 0) return;
    const int on = 1;
    ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)descriptor;
#endif
}

}  // namespace veltro9
