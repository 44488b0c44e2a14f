// veltro9-cli: the VELTRO-9 driver from a terminal and from scripts.

#include <QCoreApplication>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli_options.h"
#include "command_table.h"
#include "commands.h"
#include "field_view.h"
#include "frame_trace.h"

using namespace veltro9::cli;

namespace {

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// monitor's output is one document per line, its rows and its errors alike, so that a script
// reads it line by line.
void PrintJson(const QJsonObject& object, const std::string& command) {
    if (command == "monitor")
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    else
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

// A failure says why in JSON as well as on stderr: the text's first line, where the command did
// not name it itself.
void AddErrorOfFailure(QJsonObject& object, const Result& result) {
    if (object.contains("error") || object.contains("drivers")) return;
    const std::string first = result.text.substr(0, result.text.find('\n'));
    object["error"] = QString::fromStdString(first.empty() ? "failed" : first);
}

// What went wrong is said on stderr whatever the format of the standard output.
int Report(const Options& options, const Result& result) {
    const bool succeeded = result.status == ExitStatus::Ok || result.status == ExitStatus::Differs;
    if (options.json) {
        if (!result.json.isEmpty()) {
            QJsonObject object = result.json;
            object["command"] = QString::fromStdString(options.command);
            object["status"] = int(result.status);
            if (!succeeded) AddErrorOfFailure(object, result);
            PrintJson(object, options.command);
        }
        if (!succeeded) std::fputs(result.text.c_str(), stderr);
    } else {
        std::fputs(result.text.c_str(), succeeded ? stdout : stderr);
    }
    return int(result.status);
}

int ReportFailure(const Options& options, const Failure& failure) {
    std::fprintf(stderr, "veltro9-cli: %s\n", failure.what());
    if (options.json) {
        QJsonObject object = UnreadDriverJson(options);
        Merge(object, {{"command", QString::fromStdString(options.command)},
                       {"status", int(failure.Status())},
                       {"error", QString::fromUtf8(failure.what())}});
        PrintJson(object, options.command);
    }
    return int(failure.Status());
}

bool AskedForJson(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--")) break;
        if (argument == QLatin1String("--json")) return true;
    }
    return false;
}

// A command line that could not be read still answers a script that asked for JSON: the status
// and the message, and the command when it is one.
int ReportUsageFailure(const QStringList& arguments, const Failure& failure) {
    std::fprintf(stderr, "veltro9-cli: %s\n", failure.what());
    if (!AskedForJson(arguments)) return int(failure.Status());
    QJsonObject object{{"status", int(failure.Status())}, {"error", QString::fromUtf8(failure.what())}};
    const std::string command = arguments.size() > 1 ? arguments.at(1).toStdString() : "";
    if (FindCommand(command)) object["command"] = arguments.at(1);
    PrintJson(object, command);
    return int(failure.Status());
}

// What was printed must have reached its reader: a result lost to a full disk or a closed pipe is
// a failure, not a success.
int OutputReached(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "veltro9-cli: cannot write the output: %s\n", std::strerror(errno));
    // A failure already said keeps its own status.
    const bool succeeded = status == int(ExitStatus::Ok) || status == int(ExitStatus::Differs);
    return succeeded ? int(ExitStatus::FileError) : status;
}

}  // namespace

int main(int argc, char* argv[]) {
    IgnoreClosedPipes();
    Options options;
    const QStringList arguments = Arguments(argc, argv);
    try {
        options = ParseCommandLine(arguments);
    } catch (const Failure& failure) {
        return OutputReached(ReportUsageFailure(arguments, failure));
    }
    if (options.help) {
        std::fputs(qPrintable(HelpText(options.command)), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("veltro9-cli " VELTRO9_VERSION "\n", stdout);
        return 0;
    }
    // Where a stop signal is taken between steps (rows, blocks, addresses, drivers), so that what
    // was done is still reported.
    if (options.command == "monitor" || options.command == "restore" || options.command == "scan" ||
        options.command == "step" || options.command == "tune" || options.addresses.size() > 1)
        BlockStopSignals();
    // The serial library delivers the port's events through the application object.
    QCoreApplication application(argc, argv);
    UseEnglishMeanings();
    UseLanguage(options.english ? Language::English : Language::Chinese);
    if (options.command != "recover" && options.command != "ports") TellPendingJournal();
    std::optional<Trace> trace;
    if (options.trace) trace.emplace(stderr);
    try {
        return OutputReached(Report(options, RunCommand(options, trace ? &*trace : nullptr)));
    } catch (const Failure& failure) {
        return OutputReached(ReportFailure(options, failure));
    }
}
