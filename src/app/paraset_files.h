#pragma once
// Where paraset.ini may be written on this platform: the user's own folder for it, and what the
// user may do to a file or folder there. Paths are UTF-8. One implementation per platform.

#include <QString>
#include <string>

namespace veltro9 {

// The folder of the user's copy of paraset.ini.
QString UserParasetFolder();

// Whether the user may make files in the folder that holds `file`.
bool FolderWritable(const std::string& file);

// Whether the user may both read and write the existing file `path`.
bool MayReadAndWrite(const std::string& path);

}  // namespace veltro9
