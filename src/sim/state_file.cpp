/*
 * Turns the state file's text into register values and back. Reading parses line by line and stops
 * at the first bad one; writing builds the whole text in memory and hands it over in one piece.
 * The platform's file functions do the disk work and report errors as text, with "" for success.
 */
#include "state_file.h"

#include <cstdlib>
#include <sstream>

#include "state_file_io.h"

namespace veltro9::sim {

namespace {
constexpr const char* kHeader = "# veltro9-sim stored parameters: register=value";

bool ParseField(const std::string& text, long max, long& out) {
    // Refuses the signs and blanks strtol would accept. Six digits at most keep the number within
    // a 32-bit long: "65536" converts without overflow and then fails a max of 65535.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out <= max;
}

std::string Shortened(const std::string& line) {
    constexpr size_t kShown = 60;
    return line.size() <= kShown ? line : line.substr(0, kShown) + "...";
}
}  // namespace

std::string ReadStateFile(const std::string& path, std::vector<RegisterValue>& values) {
    values.clear();
    std::string text;
    if (const std::string error = ReadBounded(path, text); !error.empty()) return error;
    std::istringstream in(text);
    std::string line;
    // Comments and empty lines are counted too, so the number in a message is the line's place in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        long address = 0, value = 0;
        if (equals == std::string::npos || !ParseField(line.substr(0, equals), kRegisterCount - 1, address) ||
            !ParseField(line.substr(equals + 1), 65535, value))
            return path + ":" + std::to_string(number) + ": expected register=value, found '" + Shortened(line) + "'";
        // Repeated registers are all kept, in file order. After a bad line the entries before it
        // stay in values.
        values.push_back({static_cast<uint16_t>(address), static_cast<uint16_t>(value)});
    }
    return "";
}

std::string WriteStateFile(const std::string& path, const std::vector<RegisterValue>& values) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& item : values) text += std::to_string(item.address) + "=" + std::to_string(item.value) + "\n";
    return ReplaceFileText(path, text);
}

}  // namespace veltro9::sim
