// The port list's reader of simulator announcements on any file name and content: an entry is
// taken only for a running process and a device path that exists, and never with a line break.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "link/sim_announcement.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

namespace {

char folderName[] = "/tmp/veltro9-announce-fuzz-XXXXXX";

std::string PrivateFolder() {
    Require(::mkdtemp(folderName) != nullptr);
    ::setenv("VELTRO9_SIM_DIR", folderName, 1);
    std::atexit([] { ::rmdir(folderName); });
    return folderName;
}

}  // namespace

// Input: a choice of file name (this process's pid, or a name from the input), then the content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = PrivateFolder();
    Input in(data, size);
    const uint8_t choice = in.Byte();
    std::string stem = std::to_string(::getpid());
    if (choice & 1) {
        stem = in.Bytes(choice >> 3);
        if (stem.empty() || stem.find('/') != std::string::npos || stem.find('\0') != std::string::npos ||
            stem == "." || stem == "..")
            return 0;
    }
    const std::string file = folder + "/" + stem + ".port";
    std::ofstream(file, std::ios::binary) << in.Rest();
    for (const SimAnnouncement& found : ReadSimAnnouncements()) {
        Require(found.pid > 0 && !found.devicePath.empty());
        Require(found.devicePath.find('\n') == std::string::npos);
        struct stat info {};
        Require(::stat(found.devicePath.c_str(), &info) == 0);
    }
    ::unlink(file.c_str());
    return 0;
}
