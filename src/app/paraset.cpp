#include "paraset.h"

#include <unistd.h>

#include <filesystem>

#include "util/ini_file.h"

namespace veltro9 {
namespace fs = std::filesystem;

namespace {
constexpr const char* kSection = "USART_PARA";
constexpr const char* kBaudKey = "baudrate";
constexpr const char* kCheckKey = "check";

bool FolderWritable(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// Saves `source`'s lines with the two keys replaced into `target`; throws IniWriteError.
void SaveInto(const std::string& target, const std::string& source, const ParasetValues& values) {
    IniFile ini(source);
    ini.WriteInteger(kSection, kBaudKey, values.baudrate);
    ini.WriteInteger(kSection, kCheckKey, values.check);
    ini.SaveAs(target);
}
}  // namespace

// Reads come from where the last write went: beside the executable while that folder is
// writable, else the user's copy; a read-only file beside the executable still serves as the
// starting point until the user's copy exists.
std::string ParasetReadPath(const ParasetLocation& where) {
    std::error_code ec;
    const bool besideExists = !where.besideExecutable.empty() && fs::exists(where.besideExecutable, ec);
    if (besideExists && FolderWritable(where.besideExecutable)) return where.besideExecutable;
    if (!where.userConfig.empty() && fs::exists(where.userConfig, ec)) return where.userConfig;
    return besideExists ? where.besideExecutable : where.userConfig;
}

ParasetValues ReadParaset(const ParasetLocation& where) {
    const IniFile ini(ParasetReadPath(where));
    return {ini.ReadInteger(kSection, kBaudKey, 0), ini.ReadInteger(kSection, kCheckKey, 0)};
}

ParasetWriteResult WriteParaset(const ParasetLocation& where, const ParasetValues& values) {
    const std::string source = ParasetReadPath(where);
    ParasetWriteResult result;
    if (!where.besideExecutable.empty() && FolderWritable(where.besideExecutable)) {
        try {
            SaveInto(where.besideExecutable, source, values);
            result.writtenTo = where.besideExecutable;
            return result;
        } catch (const IniWriteError& e) {
            result.error = e.what();
        }
    }
    if (where.userConfig.empty()) return result;
    std::error_code ec;
    fs::create_directories(fs::path(where.userConfig).parent_path(), ec);
    try {
        SaveInto(where.userConfig, source, values);
        result.writtenTo = where.userConfig;
        result.error.clear();
    } catch (const IniWriteError& e) {
        result.error = e.what();
    }
    return result;
}

}  // namespace veltro9
