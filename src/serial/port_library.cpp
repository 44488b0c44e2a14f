/*
 * Picks the library for each call from the port text alone.
 */
#include "port_library.h"

#include "serial/network_address.h"

namespace veltro9 {

SerialLibrary& PortLibrary::For(const std::string& port) {
    if (IsNetworkPort(port)) return network_;
    return serial_;
}

}  // namespace veltro9
