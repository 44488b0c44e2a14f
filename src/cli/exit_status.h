#pragma once
// What veltro9-cli's exit status tells a script, and the failure that carries one to main.

#include <stdexcept>
#include <string>

namespace veltro9::cli {

enum class ExitStatus : int {
    Ok = 0,
    Differs = 1,     // diff found a difference; restore found values that did not take
    Usage = 2,       // bad command line or bad input file: nothing was sent
    NoAnswer = 3,    // the driver did not answer within the time-out, after every retry
    PortError = 4,   // the port is missing, not accessible or was lost
    BadReply = 5,    // the driver refused the request or answered only with broken frames
    FileError = 6,   // an output file could not be written
    DriverFault = 7, // step, tune: the driver reported a fault while the motor ran; it was told to stop
    NoData = 8,      // step, tune: too few speed readings for the figures
    NotSettled = 9,  // step, tune: the speed did not come to rest or to the start speed
    // 128 + the signal (129 SIGHUP, 130 SIGINT, 143 SIGTERM): stopped by it after the block in
    // flight, with a report of what was done
};

struct ExitStatusRow {
    ExitStatus status;
    const char* meaning;
};

inline constexpr ExitStatusRow kExitStatuses[] = {
    {ExitStatus::Ok, "success"},
    {ExitStatus::Differs, "diff: the driver differs from the file; restore, set: a value did not take; readdress: a "
                          "driver still answers at the old address; tune: no step met the style; recover: a word did not take"},
    {ExitStatus::Usage, "usage error or bad input (option, address, register, backup file); nothing sent"},
    {ExitStatus::NoAnswer, "no answer from the driver (after the retries)"},
    {ExitStatus::PortError, "the port cannot be opened (missing, no permission) or was lost"},
    {ExitStatus::BadReply, "the driver refused the request (exception) or every reply was broken"},
    {ExitStatus::FileError, "an output file or the standard output cannot be written"},
    {ExitStatus::DriverFault, "step, tune: the driver reported a fault; the stop command was sent"},
    {ExitStatus::NoData, "step, tune: too few speed readings for the figures (the line's limit is said)"},
    {ExitStatus::NotSettled, "step, tune: the speed did not come to rest or to the start speed"},
    {ExitStatus(130), "restore, scan, step, tune: stopped by Ctrl+C (129 SIGHUP, 143 SIGTERM) after the step in flight, "
                      "with a report of what was done"},
};

// Thrown where a command cannot go on; main prints the message once and exits with the status.
class Failure : public std::runtime_error {
public:
    Failure(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

// The driver answered with an exception: it did not carry the request out.
class Refusal : public Failure {
public:
    using Failure::Failure;
};

}  // namespace veltro9::cli
