#include "low_latency.h"

namespace veltro9 {

// Windows sets an adapter's latency timer in its driver's properties, not per open.
bool AskForLowLatency(int) { return false; }

}  // namespace veltro9
