#pragma once
// The one table of veltro9-cli's commands: name, synopsis, arguments, the options each accepts,
// and what runs it. The parser, --help and RunCommand all read it.

#include <string>

#include "commands.h"

namespace veltro9::cli {

struct CommandRow {
    const char* name;
    const char* synopsis;
    const char* summary;
    int minArguments;
    int maxArguments;
    // The long names of the options it accepts, blank-separated; any other is a usage error.
    const char* options;
    Result (*run)(const Options&, Trace*);
    // Whether it talks to a driver, and so needs --port (unless --dry-run).
    bool needsPort;
    // A typical use, for its --help.
    const char* example;

    bool Accepts(const std::string& option) const;
};

const CommandRow* FindCommand(const std::string& name);
const CommandRow* CommandsBegin();
const CommandRow* CommandsEnd();

}  // namespace veltro9::cli
