/*
 * Asks the system through access(), which judges by the real user ID and makes no probe file.
 */
#include "paraset_files.h"

#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>

namespace veltro9 {
namespace fs = std::filesystem;

QString UserParasetFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

bool FolderWritable(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    std::error_code ec;
    // A bare file name has no parent path and gives false; a missing folder gives false without
    // throwing.
    return !folder.empty() && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

bool MayReadAndWrite(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }

}  // namespace veltro9
