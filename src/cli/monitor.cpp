// monitor: the live state again and again, as a table on a terminal or as timestamped CSV rows,
// until Ctrl+C (or --count readings).

#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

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

std::string CsvHeader(const std::vector<FieldValue>& fields) {
    std::string row = "time";
    for (const FieldValue& field : fields) row += "," + CsvCell(field.unit.empty() ? field.name : field.name + "_" + field.unit);
    return row + "\n";
}

std::string CsvRow(const std::string& time, const std::vector<FieldValue>& fields) {
    std::string row = time;
    for (const FieldValue& field : fields) row += "," + CsvCell(field.text);
    return row + "\n";
}

std::string Table(const std::string& time, const std::string& where, const std::vector<FieldValue>& fields) {
    std::string table = "\033[H\033[2J实时信息  " + where + "  " + time + "  (Ctrl+C ends)\n\n";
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

Result Monitor(const Options& options, Trace* trace) {
    const bool toStdout = options.csvFile == "-" || (options.csvFile.empty() && !::isatty(STDOUT_FILENO));
    std::unique_ptr<std::FILE, FileCloser> csv;
    if (toStdout && !options.json)
        csv.reset(stdout);
    else if (!options.csvFile.empty() && options.csvFile != "-") {
        csv.reset(std::fopen(options.csvFile.c_str(), "w"));
        if (!csv) throw Failure(ExitStatus::FileError, "cannot write " + options.csvFile);
    }
    const bool table = !options.json && !toStdout && ::isatty(STDOUT_FILENO);

    const auto link = OpenLink(options, trace);
    bool headerWritten = false;
    for (int reading = 0; options.count == 0 || reading < options.count; ++reading) {
        if (reading > 0 && WaitForStopSignal(options.intervalMs) != 0) break;
        link->Read(blocks::kLiveStatus.start, blocks::kLiveStatus.count);
        const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        const std::vector<FieldValue> fields = DescribeBlock(link->Image(), blocks::kLiveStatus);
        if (csv) {
            if (!headerWritten) std::fputs(CsvHeader(fields).c_str(), csv.get());
            headerWritten = true;
            std::fputs(CsvRow(time, fields).c_str(), csv.get());
            Flush(csv.get(), csv.get() == stdout ? "the standard output" : options.csvFile);
        }
        if (options.json) {
            QJsonObject row{{"time", Json(time)}};
            for (const FieldValue& field : fields) row[Json(field.name)] = Json(field.text);
            std::fputs(QJsonDocument(row).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            Flush(stdout, "the standard output");
        }
        if (table) {
            std::fputs(Table(time, link->Where(), fields).c_str(), stdout);
            Flush(stdout, "the standard output");
        }
    }
    return {};
}

}  // namespace veltro9::cli
