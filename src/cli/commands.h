#pragma once
// The commands of veltro9-cli. Each one returns what it found, for the terminal and as JSON;
// a step that cannot go on throws Failure, reported once by main.

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "exit_status.h"
#include "device/register_map.h"
#include "frame_trace.h"
#include "safety/change_journal.h"

namespace veltro9::cli {

struct Result {
    ExitStatus status = ExitStatus::Ok;
    std::string text;  // for the terminal, lines ending in '\n'
    QJsonObject json;
};

// Runs options.command. trace may be null.
Result RunCommand(const Options& options, Trace* trace);

// The commands, each in its own file.
Result Ports(const Options& options);
Result Info(const Options& options, Trace* trace);
Result Get(const Options& options, Trace* trace);
Result Set(const Options& options, Trace* trace);
Result Backup(const Options& options, Trace* trace);
Result Restore(const Options& options, Trace* trace);
// Throws Failure(Usage) for a restore of the link keys over a list: every driver would get the file's address.
void RefuseOneAddressForMany(const Options& options);
Result Diff(const Options& options, Trace* trace);
Result Scan(const Options& options, Trace* trace);
Result Monitor(const Options& options, Trace* trace);
Result Readdress(const Options& options, Trace* trace);
Result Step(const Options& options, Trace* trace);
Result Tune(const Options& options, Trace* trace);
Result Recover(const Options& options, Trace* trace);
// Says on stderr when the state folder holds a change journal left behind, and how to recover.
void TellPendingJournal();
// Before a write that starts the motor: says on stderr when the driver's link-loss stop is off.
class DriverLink;
// A restore's change journal, from before its first write to its end (a kill leaves it behind).
class RestoreJournal {
public:
    RestoreJournal(DriverLink& link, const std::vector<RegisterBlock>& blocks);
    ~RestoreJournal();
    RestoreJournal(const RestoreJournal&) = delete;
    RestoreJournal& operator=(const RestoreJournal&) = delete;

private:
    ChangeJournal journal_;
};
void WarnWhenLinkGuardOff(DriverLink& link, const std::vector<RegisterWrite>& writes);

// Ctrl+C, SIGTERM and SIGHUP wait for the command to take them; called before any thread starts,
// so that every thread inherits the mask.
void BlockStopSignals();
// A reader that went away (`veltro9-cli ... | head -1`) makes a failed write, reported with its
// exit status, not a silent death by signal. Windows has no such signal.
void IgnoreClosedPipes();
// Waits up to `milliseconds` for a stop signal: the signal, or 0 when none came.
int WaitForStopSignal(int milliseconds);
// A stop signal that came meanwhile, or 0; never waits.
int TakeStopSignal();
// "SIGINT (Ctrl+C)", "SIGTERM", "SIGHUP"
const char* StopSignalName(int signal);

// "1 key", "3 keys": the count with its noun in the number it takes.
std::string CountOf(size_t count, const char* noun);

// The link that the options describe, opened.
class DriverLink;
std::unique_ptr<DriverLink> OpenLink(const Options& options, Trace* trace);

// What every result says of the driver it is about: port, address, baud, line, device_id and
// firmware (the device information is read for it when the command did not; null when it cannot be).
QJsonObject DriverJson(DriverLink& link);
void AddDriver(QJsonObject& json, DriverLink& link);
// The same from the options alone, for a run that sent nothing: device_id and firmware null.
QJsonObject UnreadDriverJson(const Options& options);
void Merge(QJsonObject& json, const QJsonObject& more);

// A JSON array of the texts.
QJsonArray JsonStrings(const std::vector<std::string>& texts);
QString Json(const std::string& text);

}  // namespace veltro9::cli
