// The backup layer above the INI reader on any file text: loading touches only the backed-up
// registers and shows only what they decode to; reading for a driver either takes a key's value
// or names the key as a problem, and what it took survives being written and read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/backup_file.h"
#include "fuzz_support.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

namespace {

constexpr uint16_t kUntouched = 0xA55A;

RegisterImage Untouched() {
    RegisterImage image;
    for (size_t address = 0; address < RegisterImage::kSize; ++address) image.Set(address, kUntouched);
    return image;
}

bool IsBackedUp(size_t address) {
    static const std::vector<bool> backedUp = [] {
        std::vector<bool> marks(RegisterImage::kSize, false);
        for (const RegisterRow* key : BackupOrder()) marks[key->address] = true;
        return marks;
    }();
    return backedUp[address];
}

void CheckLoad(const IniFile& ini) {
    if (!IsBackupFile(ini)) return;
    RegisterImage image = Untouched();
    for (const ShownValue& shown : LoadBackup(ini, image)) {
        Require(shown.kind != ShownValue::Kind::Nothing);
        Require(shown.control != nullptr && shown.control[0] != '\0');
        if (shown.kind == ShownValue::Kind::Item) Require(shown.item >= 0 && shown.item <= 0xFFFF);
        Require(shown.text.find('\n') == std::string::npos);
    }
    for (size_t address = 0; address < RegisterImage::kSize; ++address)
        if (!IsBackedUp(address)) Require(image.Get(address) == kUntouched);
}

void CheckDriverRead(const IniFile& ini, fuzz::MemoryFile& scratch) {
    RegisterImage taken = Untouched();
    const std::vector<std::string> problems = ReadDriverBackup(ini, taken);
    const std::vector<const RegisterRow*> keys = BackupOrder();
    Require(problems.size() <= keys.size());
    for (const std::string& problem : problems) {
        Require(problem.find('\n') == std::string::npos);
        Require(problem.find('/') != std::string::npos);
    }
    for (size_t address = 0; address < RegisterImage::kSize; ++address)
        if (!IsBackedUp(address)) Require(taken.Get(address) == kUntouched);
    if (!problems.empty()) return;
    // A file without problems: written for a driver and read again, it gives the same registers.
    IniFile written(scratch.Hold(""));
    WriteDriverBackup(written, taken);
    const IniFile reread(scratch.Hold(written.Text()));
    RegisterImage again = Untouched();
    Require(ReadDriverBackup(reread, again).empty());
    for (const RegisterRow* key : keys) Require(again.Get(key->address) == taken.Get(key->address));
}

}  // namespace

// Input: the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file, scratch;
    Input in(data, size);
    const IniFile ini(file.Hold(in.Rest()));
    CheckLoad(ini);
    CheckDriverRead(ini, scratch);
    return 0;
}
