// veltro9-cli's command line on any arguments: each is either read into Options that keep every
// promise the commands rely on (addresses a driver can have, registers within the image, a read
// that fits one request), or refused as a usage error with a message; nothing else.

#include <QCoreApplication>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli_options.h"
#include "command_table.h"
#include "exit_status.h"
#include "fuzz_support.h"

using namespace veltro9::cli;
using veltro9::fuzz::Require;

namespace {

// The arguments: the input split at its line breaks, after the program's name.
QStringList Arguments(const std::string& text) {
    QStringList arguments{QStringLiteral("veltro9-cli")};
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        arguments << QString::fromUtf8(text.data() + start, qsizetype(end - start));
        start = end + 1;
    }
    return arguments;
}

bool IsDriverAddress(int address) { return address >= 1 && address <= 247; }

void RequireSound(const Options& options) {
    if (options.help || options.version) return;
    const CommandRow* command = FindCommand(options.command);
    Require(command != nullptr);
    Require(int(options.arguments.size()) >= command->minArguments);
    Require(int(options.arguments.size()) <= command->maxArguments);
    Require(IsDriverAddress(options.address));
    Require(options.line.baud > 0);
    for (const uint8_t address : options.addresses) Require(IsDriverAddress(address));
    Require(options.scanFirst <= options.scanLast && IsDriverAddress(options.scanFirst) && IsDriverAddress(options.scanLast));
    if (options.command == "get") {
        Require(!options.reads.empty());
        for (const Options::ReadRange& range : options.reads) {
            Require(range.count >= 1 && range.count <= kMostRegistersRead);
            Require(range.first + range.count - 1 <= kHighestRegister);
        }
    }
    for (const RegisterWrite& write : options.writes) {
        Require(!write.values.empty());
        Require(write.address + write.values.size() - 1 <= size_t(kHighestRegister));
        if (write.address == 81) Require(IsDriverAddress(write.values[0]));
    }
    const bool twoFiles = options.command == "diff" && options.arguments.size() == 2;
    Require(options.port.empty() == false || !command->needsPort || options.dryRun || twoFiles);
    if (twoFiles) Require(options.port.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "cli_options_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        RequireSound(ParseCommandLine(Arguments(text)));
    } catch (const Failure& failure) {
        Require(failure.Status() == ExitStatus::Usage);
        Require(*failure.what() != '\0');
    }
    return 0;
}
