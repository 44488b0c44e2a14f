// The simulator's state file on any text: it is either refused with a message or read into
// registers of the model's range, which the model then takes or refuses; what is read is written
// and read back unchanged.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_model.h"
#include "state_file.h"

using namespace veltro9::sim;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool Same(const std::vector<RegisterValue>& a, const std::vector<RegisterValue>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].address != b[i].address || a[i].value != b[i].value) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("veltro9-state-fuzz", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const std::string copy = "/dev/shm/veltro9-state-fuzz-" + std::to_string(::getpid());
    Require(::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == ssize_t(size));

    std::vector<RegisterValue> values;
    if (!ReadStateFile(path, values).empty()) return 0;
    for (const RegisterValue& value : values) Require(value.address < kRegisterCount);

    DriverModel model(DriverIdentity{}, DriverEnvironment{});
    (void)model.LoadParameters(values);

    std::vector<RegisterValue> again;
    Require(WriteStateFile(copy, values).empty());
    Require(ReadStateFile(copy, again).empty() && Same(values, again));
    ::unlink(copy.c_str());
    return 0;
}
