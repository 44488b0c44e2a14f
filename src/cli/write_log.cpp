/*
 * Appends one compact JSON line to a log file for each register write. The run's single log sits
 * in a function-local static that OpenWriteLog sets and RunWriteLog hands out as a borrowed
 * pointer, null until a path is given. A LoggedWrite copies the values from the link's image when
 * it is made and gives them to Record when it is destroyed, so the image has to hold them first.
 */
#include "write_log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <memory>

#include "device/register_map.h"
#include "driver_link.h"
#include "exit_status.h"

namespace veltro9::cli {
namespace {

std::unique_ptr<WriteLog>& TheLog() {
    static std::unique_ptr<WriteLog> log;
    return log;
}

// "2027-01-02T18:45:00.123+01:00": the wall clock, with its offset, to the millisecond.
QString WallClock() {
    const QDateTime now = QDateTime::currentDateTime();
    // A local QDateTime prints no offset in ISO form; one with a fixed offset does.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace

WriteLog::WriteLog(const std::string& path, std::string command) : path_(path), command_(std::move(command)) {
    file_ = std::fopen(path.c_str(), "ae");
    if (!file_) throw Failure(ExitStatus::FileError, "cannot write the log " + path + ": " + std::strerror(errno));
}

WriteLog::~WriteLog() {
    if (file_) std::fclose(file_);
}

void WriteLog::Record(const Entry& entry) {
    QJsonArray registers, values, keys;
    for (size_t i = 0; i < entry.values.size(); ++i) {
        const uint16_t address = uint16_t(entry.first + i);
        const RegisterRow* row = FindRegister(address);
        registers.append(address);
        values.append(entry.values[i]);
        // An address without a row still gets an empty key, so that one index means the same
        // register in all three arrays.
        keys.append(row ? QString::fromLatin1(row->key) : QString());
    }
    const QJsonObject line{{"time", WallClock()},
                           {"command", QString::fromStdString(command_)},
                           {"port", QString::fromStdString(entry.port)},
                           {"address", entry.address},
                           {"function", entry.function},
                           {"registers", registers},
                           {"keys", keys},
                           {"values", values},
                           {"acknowledged", entry.acknowledged}};
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), file_);
    // ferror also catches a failure that fputs met before the flush.
    if ((std::fflush(file_) != 0 || std::ferror(file_)) && !failureSaid_) {
        // The write has gone out already: said, not thrown, so that the command still reports it.
        std::fprintf(stderr, "veltro9-cli: cannot write the log %s: %s\n", path_.c_str(), std::strerror(errno));
        failureSaid_ = true;
    }
}

void OpenWriteLog(const std::string& path, const std::string& command) {
    // Opening again destroys the earlier log, so pointers taken from RunWriteLog before that no
    // longer hold.
    TheLog() = path.empty() ? nullptr : std::make_unique<WriteLog>(path, command);
}

WriteLog* RunWriteLog() { return TheLog().get(); }

LoggedWrite::LoggedWrite(WriteLog* log, const DriverLink& link, uint8_t function, uint16_t first, uint16_t count)
    : log_(log), exceptionsBefore_(std::uncaught_exceptions()) {
    if (!log_) return;
    entry_.port = link.Port();
    entry_.address = link.Address();
    entry_.function = function;
    entry_.first = first;
    for (uint16_t i = 0; i < count; ++i) entry_.values.push_back(link.Image().Get(uint16_t(first + i)));
}

LoggedWrite::~LoggedWrite() {
    if (!log_) return;
    // Counts are compared, not tested for zero: made while another exception unwinds, 1 before and
    // 1 after is still a success, 1 and then 2 a failure.
    entry_.acknowledged = std::uncaught_exceptions() == exceptionsBefore_;
    log_->Record(entry_);
}

}  // namespace veltro9::cli
