#pragma once
// --log FILE: every write sent to a driver, one JSON line each (wall-clock time, port, address,
// registers, values, whether it was acknowledged), appended and flushed as it happens, so that a
// line's record survives the program being killed.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace veltro9::cli {

class DriverLink;

class WriteLog {
public:
    // Opens path for appending; throws Failure(FileError) when it cannot.
    WriteLog(const std::string& path, std::string command);
    ~WriteLog();
    WriteLog(const WriteLog&) = delete;
    WriteLog& operator=(const WriteLog&) = delete;

    struct Entry {
        std::string port;
        uint8_t address = 0;
        uint8_t function = 0;  // 0x06 or 0x10
        uint16_t first = 0;
        std::vector<uint16_t> values;
        bool acknowledged = false;
    };
    void Record(const Entry& entry);

private:
    std::string path_;
    std::string command_;
    std::FILE* file_ = nullptr;
    bool failureSaid_ = false;
};

// The run's log, opened once before anything is sent; null without --log.
void OpenWriteLog(const std::string& path, const std::string& command);
WriteLog* RunWriteLog();

// Records the write it is made for when it goes out of scope: acknowledged unless an exception
// (the write's failure) is leaving the scope.
class LoggedWrite {
public:
    LoggedWrite(WriteLog* log, const DriverLink& link, uint8_t function, uint16_t first, uint16_t count);
    ~LoggedWrite();
    LoggedWrite(const LoggedWrite&) = delete;
    LoggedWrite& operator=(const LoggedWrite&) = delete;

private:
    WriteLog* log_;
    WriteLog::Entry entry_;
    int exceptionsBefore_;
};

}  // namespace veltro9::cli
