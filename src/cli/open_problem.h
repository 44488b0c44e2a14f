#pragma once
// Why a serial port could not be opened, in the operator's terms; one implementation per platform.

#include <string>

namespace veltro9::cli {

std::string OpenProblem(const std::string& port);

}  // namespace veltro9::cli
