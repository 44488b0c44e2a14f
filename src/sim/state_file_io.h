#pragma once
// The state file's reading and writing on the platform's file calls (state_file_posix.cpp,
// state_file_windows.cpp).

#include <string>

namespace veltro9::sim {

// Reads the whole file into text, refusing what is not a regular file or is larger than any state
// file can be: a device or a FIFO given by mistake must neither hang the start nor fill the memory.
// "" when it was read or is not there; else why not, naming the path.
std::string ReadBounded(const std::string& path, std::string& text);

// Puts text in place of the file at path at once (a temporary beside it, renamed over it): a
// reader sees the old parameters or the new ones, never half of them. "" or why not.
std::string ReplaceFileText(const std::string& path, const std::string& text);

}  // namespace veltro9::sim
