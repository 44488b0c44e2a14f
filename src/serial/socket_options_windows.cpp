#include "socket_options.h"

namespace veltro9 {

// Windows has no per-socket quick acknowledgement.
void AskForQuickAcks(qintptr) {}

}  // namespace veltro9
