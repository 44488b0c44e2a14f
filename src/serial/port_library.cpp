/*
 * Chooses by the port's text alone, so nothing is remembered between calls.
 */
#include "port_library.h"

#include "link/network_address.h"

namespace veltro9 {

SerialLibrary& PortLibrary::For(const std::string& port) {
    if (IsNetworkPort(port)) return network_;
    return serial_;
}

}  // namespace veltro9
