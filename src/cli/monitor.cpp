// monitor: the live state again and again, as a table on a terminal or as timestamped CSV rows,
// until Ctrl+C (or --count readings).

#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonDocument>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "commands.h"
#include "driver_link.h"
#include "field_view.h"

namespace veltro9::cli {
namespace {

std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// With an address list, each row says whose reading it is.
std::string CsvHeader(const std::vector<FieldValue>& fields, bool withAddress) {
    std::string row = withAddress ? "time,address" : "time";
    for (const FieldValue& field : fields) row += "," + CsvCell(field.unit.empty() ? field.name : field.name + "_" + field.unit);
    return row + ",status\n";
}

// A failed reading's cells are empty, its status the reason.
std::string CsvRow(const std::string& time, const std::optional<int>& address, const std::vector<FieldValue>& fields,
                   const std::string& error) {
    std::string row = address ? time + "," + std::to_string(*address) : time;
    for (const FieldValue& field : fields) row += "," + (error.empty() ? CsvCell(field.text) : std::string());
    return row + "," + (error.empty() ? std::string("ok") : CsvCell(error)) + "\n";
}

// The screen is cleared before the first driver of a round only, so that a list's drivers stand one
// below the other.
std::string Table(const std::string& time, const std::string& where, const std::vector<FieldValue>& fields,
                  const std::string& error, bool clear) {
    std::string table = (clear ? "\033[H\033[2J" : "\n") + Translated("Tmainform", "实时信息") + "  " + where + "  " +
                        time + "  (Ctrl+C ends)\n\n";
    if (!error.empty()) return table + "  " + error + "\n";
    for (const FieldValue& field : fields) {
        std::string name = field.name;
        name.resize(std::max<size_t>(name.size(), 20), ' ');
        table += "  " + name + field.caption + ": " + WithUnit(field) + "\n";
    }
    return table;
}

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file && file != stdout) std::fclose(file);
    }
};

// A row that cannot be written (a full disk, a closed pipe) ends the run: a log with holes in it
// must not look complete.
void Flush(std::FILE* file, const std::string& name) {
    if (std::fflush(file) == 0 && !std::ferror(file)) return;
    throw Failure(ExitStatus::FileError, "cannot write " + name + ": " + std::strerror(errno));
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Where the rows go: CSV (a file or the standard output), JSON lines, or a table on a terminal.
class MonitorOutput {
public:
    explicit MonitorOutput(const Options& options) : options_(options) {
        const bool toStdout = options.csvFile == "-" || (options.csvFile.empty() && !::isatty(STDOUT_FILENO));
        if (toStdout && !options.json) {
            csv_.reset(stdout);
        } else if (!options.csvFile.empty() && options.csvFile != "-") {
            csv_.reset(std::fopen(options.csvFile.c_str(), "w"));
            if (!csv_) throw Failure(ExitStatus::FileError, "cannot write " + options.csvFile);
        }
        table_ = !options.json && !toStdout && ::isatty(STDOUT_FILENO);
    }

    // A reading of the driver at `address`: its fields, or the reason it failed (the fields are
    // then left empty); `firstOfRound`: the first driver of this round's readings.
    void Row(const std::string& where, uint8_t address, const std::vector<FieldValue>& fields, const std::string& error,
             bool firstOfRound) {
        const bool list = options_.addresses.size() > 1;
        const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        if (csv_) {
            if (!headerWritten_) std::fputs(CsvHeader(fields, list).c_str(), csv_.get());
            headerWritten_ = true;
            std::fputs(CsvRow(time, list ? std::optional<int>(address) : std::nullopt, fields, error).c_str(), csv_.get());
            Flush(csv_.get(), csv_.get() == stdout ? "the standard output" : options_.csvFile);
        }
        if (options_.json) {
            QJsonObject row{{"time", Json(time)},
                            {"status", error.empty() ? "ok" : "failed"},
                            {"port", Json(options_.port)},
                            {"address", address}};
            if (!error.empty()) row["error"] = Json(error);
            for (const FieldValue& field : fields) {
                row[Json(field.name)] = error.empty() ? FieldValueJson(field) : QJsonValue();
                // A code alone ("abnormal_state": 3) means nothing to whoever reads the line.
                if (field.code) row[Json(field.name + "_text")] = error.empty() ? Json(field.codeText) : QJsonValue();
            }
            std::fputs(QJsonDocument(row).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            Flush(stdout, "the standard output");
        }
        if (table_) {
            std::fputs(Table(time, where, fields, error, firstOfRound).c_str(), stdout);
            Flush(stdout, "the standard output");
        }
    }

private:
    const Options& options_;
    std::unique_ptr<std::FILE, FileCloser> csv_;
    bool table_ = false;
    bool headerWritten_ = false;
};

// Waits for the next reading's start; false when a stop signal came meanwhile. A start that was
// missed (a reading that took longer than the interval) is skipped, so the rows keep their pace.
bool WaitForStart(Clock::time_point& next, int intervalMs) {
    const auto interval = std::chrono::milliseconds(intervalMs);
    next += interval;
    const auto now = Clock::now();
    if (next < now) next += interval * ((now - next) / interval + 1);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    return WaitForStopSignal(int(wait.count())) == 0;
}

}  // namespace

namespace {

// Once a run: when the adapter rather than the line sets how fast readings can come.
void SayLatencyOnce(const DriverLink& link, Trace* trace, bool& said) {
    if (said) return;
    const std::string note = link.LatencyNote(blocks::kLiveStatus.count);
    if (note.empty()) return;
    said = true;
    if (trace) trace->Note(note);
    std::fprintf(stderr, "veltro9-cli: %s\n", note.c_str());
}

}  // namespace

// A failed reading is a row with its reason, not the end of a long run: the run ends by Ctrl+C,
// --count or --max-failures failed readings in a row. A lost port (a restarted simulator, an
// unplugged adapter, a gateway being restarted) is opened again before each reading for as long
// as the run lasts, each failed try a row.
Result Monitor(const Options& options, Trace* trace) {
    MonitorOutput output(options);
    const auto link = OpenLink(options, trace);
    // One quick try per reading: the rows keep their pace through an outage.
    link->ChangeReconnectWindow(0);
    const std::vector<FieldValue> blank = DescribeBlock(RegisterImage{}, blocks::kLiveStatus);
    Result result;
    std::map<uint8_t, int> failedInARow;  // per driver of the list
    int succeeded = 0;
    bool lost = false;
    bool latencySaid = false;
    Clock::time_point next = Clock::now();
    for (int reading = 0; options.count == 0 || reading < options.count; ++reading) {
        if (reading > 0 && !WaitForStart(next, options.intervalMs)) break;
        // Each driver of the list in turn, every round.
        for (const uint8_t address : options.addresses) {
            const bool first = address == options.addresses.front();
            try {
                if (lost) {
                    const std::string why = link->Reopen();
                    if (!why.empty()) throw Failure(ExitStatus::PortError, why);
                    lost = false;
                    std::fprintf(stderr, "veltro9-cli: port %s open again\n", options.port.c_str());
                }
                link->ChangeAddress(address);
                link->Read(blocks::kLiveStatus.start, blocks::kLiveStatus.count);
            } catch (const Failure& failure) {
                if (failure.Status() == ExitStatus::PortError && !lost) {
                    lost = true;
                    std::fprintf(stderr, "veltro9-cli: %s; opening it again before each reading\n", failure.what());
                }
                output.Row(link->Where(), address, blank, failure.what(), first);
                result.status = failure.Status();
                result.text = std::string(failure.what()) + "\n";
                if (++failedInARow[address] == options.maxFailures) {
                    result.text =
                        CountOf(size_t(failedInARow[address]), "reading") + " in a row failed; the last: " + result.text;
                    return result;
                }
                continue;
            }
            failedInARow[address] = 0;
            ++succeeded;
            SayLatencyOnce(*link, trace, latencySaid);
            output.Row(link->Where(), address, DescribeBlock(link->Image(), blocks::kLiveStatus), "", first);
        }
    }
    // Ended by the operator or --count: a success unless no reading ever came.
    if (succeeded > 0) return {};
    return result;
}

}  // namespace veltro9::cli
