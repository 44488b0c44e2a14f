/*
 * Reads and replaces the state file with the standard library's streams and one Windows call for
 * the final move. Reading settles the file's kind and size before opening it. Replacing writes a
 * temporary next to the target and moves it over only once the stream has taken the whole text.
 */
#include "state_file_io.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "state_file.h"

namespace veltro9::sim {

namespace fs = std::filesystem;

std::string ReadBounded(const std::string& path, std::string& text) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before ec, since a missing file may set that too and is no error here.
    if (status.type() == fs::file_type::not_found) return "";
    if (ec) return path + ": " + ec.message();
    if (status.type() != fs::file_type::regular) return path + ": not a regular file";
    if (fs::file_size(path, ec) > kStateFileBytesAtMost)
        return path + ": larger than " + std::to_string(kStateFileBytesAtMost) + " bytes, not a state file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot be read";
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? path + ": cannot be read" : "";
}

std::string ReplaceFileText(const std::string& path, const std::string& text) {
    std::error_code ignored;  // a missing folder shows up as the failing open below
    fs::create_directories(fs::path(path).parent_path(), ignored);
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(::GetCurrentProcessId()));
    {
        // The inner block closes the stream before the move, which an open handle would block.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes out the buffered bytes, so that a full disk shows in the test below.
        out.flush();
        if (!out) {
            fs::remove(temporary, ignored);
            return temporary + ": cannot be written";
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING the move would fail from the second save on, when path
    // already exists.
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string error = std::system_category().message(int(::GetLastError()));
        fs::remove(temporary, ignored);
        return path + ": " + error;
    }
    return "";
}

}  // namespace veltro9::sim
