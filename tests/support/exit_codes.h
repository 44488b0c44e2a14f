#pragma once
// veltro9-cli's exit statuses as the tests compare them with CliRun::status, taken from the
// program's own list so that a test and the program cannot tell them apart.

#include "exit_status.h"

namespace veltro9::cli::test {

inline constexpr int kOk = int(ExitStatus::Ok);
inline constexpr int kDiffers = int(ExitStatus::Differs);
inline constexpr int kUsage = int(ExitStatus::Usage);
inline constexpr int kNoAnswer = int(ExitStatus::NoAnswer);
inline constexpr int kPortError = int(ExitStatus::PortError);
inline constexpr int kBadReply = int(ExitStatus::BadReply);
inline constexpr int kFileError = int(ExitStatus::FileError);
inline constexpr int kDriverFault = int(ExitStatus::DriverFault);
inline constexpr int kNoData = int(ExitStatus::NoData);
inline constexpr int kNotSettled = int(ExitStatus::NotSettled);

}  // namespace veltro9::cli::test
