#pragma once
// How a profile file is read from and written to the disk; one implementation per platform.

#include <string>

#include "util/ini_file.h"

namespace veltro9::ini_file_io {

[[noreturn]] inline void ThrowWriteError(const std::string& path, const std::string& reason) {
    throw IniWriteError(path, reason);
}

// The whole regular file into `text`; otherwise `reason` says why it was not read.
IniFile::Origin ReadWholeFile(const std::string& path, std::string& text, std::string& reason);

// Puts `text` in place of the file at `target` through a temporary file beside it, so that a
// failed save leaves the old file whole; throws IniWriteError.
void ReplaceWholeFile(const std::string& target, const std::string& text);

}  // namespace veltro9::ini_file_io
