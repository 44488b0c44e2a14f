// The INI reader on any text, and a write read back: a key written is read back as written, from
// the object and from the text it saves.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/ini_file.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

namespace {

// Names as the program and the backup files use them: letters, digits and underscores. (Other
// characters, such as a leading ";" or "[", make lines that read back as something else.)
std::string Name(Input& in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    std::string name = in.Bytes(in.Byte() % 16);
    for (char& c : name) c = kAlphabet[uint8_t(c) % (sizeof kAlphabet - 1)];
    return name;
}

}  // namespace

// Input: a section name and a key name (a length byte and the bytes each), a 32-bit value, then
// the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file, again;
    Input in(data, size);
    const std::string section = Name(in);
    const std::string key = Name(in);
    const int32_t value = int32_t(uint32_t(in.Word()) << 16 | in.Word());
    IniFile ini(file.Hold(in.Rest()));
    (void)ini.ReadInteger(section, key, 0);
    (void)ini.ReadString(section, key, "");

    try {
        ini.WriteInteger(section, key, value);
    } catch (const IniWriteError&) {
        return 0;  // a name that cannot be written; the file is unchanged
    }
    Require(ini.ReadInteger(section, key, value ^ 1) == value);
    const std::string text = ini.Text();
    const IniFile reread(again.Hold(text));
    Require(reread.ReadInteger(section, key, value ^ 1) == value);
    // Not required: reread.Text() == text. A line that ends in a stray carriage return, in a file
    // of bare line feeds, loses that return each time it is saved.
    return 0;
}
