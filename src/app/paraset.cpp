#include "paraset.h"

#include <algorithm>
#include <filesystem>

#include "paraset_files.h"
#include "util/ini_file.h"

namespace veltro9 {
namespace fs = std::filesystem;

namespace {
constexpr const char* kSection = "USART_PARA";
constexpr const char* kBaudKey = "baudrate";
constexpr const char* kCheckKey = "check";
constexpr const char* kLanguageSection = "LANGUAGE_PARA";
constexpr const char* kLanguageKey = "language";
constexpr const char* kNetworkSection = "NETWORK_PARA";
constexpr const char* kSafetySection = "SAFETY_PARA";
constexpr const char* kLinkGuardKey = "link_guard_never_ask";
constexpr const char* kNetworkKeyPrefix = "port";  // port1 the latest
constexpr const char* kFolderSection = "FOLDER_PARA";
constexpr const char* kBackupFolderKey = "backups";
constexpr const char* kExportFolderKey = "exports";

std::string NetworkKey(size_t index) { return kNetworkKeyPrefix + std::to_string(index + 1); }

std::vector<std::string> ReadNetworkPorts(const IniFile& ini) {
    std::vector<std::string> ports;
    for (size_t i = 0; i < kRememberedNetworkPorts; ++i) {
        const std::string port = ini.ReadString(kNetworkSection, NetworkKey(i), "");
        if (!port.empty()) ports.push_back(port);
    }
    return ports;
}

// Every slot is written, an emptied one as "", so that a shorter list leaves no older entry.
void WriteNetworkPorts(IniFile& ini, const std::vector<std::string>& ports) {
    if (ports.empty() && !ini.HasSection(kNetworkSection)) return;
    for (size_t i = 0; i < kRememberedNetworkPorts; ++i)
        ini.WriteString(kNetworkSection, NetworkKey(i), i < ports.size() ? ports[i] : "");
}

// Our paths are UTF-8 on every platform; Windows paths are UTF-16 underneath.
fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(PathOf(path), ec));
}

// A file the user cannot read or has made read-only is left alone: replacing it would lose what
// it holds or override the user's choice. Only a missing file or one the user may both read and
// write is replaced, and only in a folder the user may write.
bool MayReplace(const std::string& path) {
    if (path.empty() || !FolderWritable(path)) return false;
    if (!Exists(path)) return true;
    std::error_code ec;
    return fs::is_regular_file(PathOf(path), ec) && MayReadAndWrite(path);
}

// Saves `source`'s lines with our keys replaced into `target`; throws IniWriteError.
void SaveInto(const std::string& target, const std::string& source, const ParasetValues& values) {
    IniFile ini(source);
    ini.WriteInteger(kSection, kBaudKey, values.baudrate);
    ini.WriteInteger(kSection, kCheckKey, values.check);
    // Chinese, the language without a key, adds nothing to a file that never held a choice.
    if (values.language != 0 || ini.HasSection(kLanguageSection))
        ini.WriteInteger(kLanguageSection, kLanguageKey, values.language);
    WriteNetworkPorts(ini, values.networkPorts);
    if (values.linkGuardNeverAsk != 0 || ini.HasSection(kSafetySection))
        ini.WriteInteger(kSafetySection, kLinkGuardKey, values.linkGuardNeverAsk);
    // A folder whose name breaks a line is not remembered: the other settings must still be saved.
    const auto oneLine = [](const std::string& folder) {
        return folder.find_first_of("\r\n") == std::string::npos ? folder : std::string();
    };
    if (!values.backupFolder.empty() || !values.exportFolder.empty() || ini.HasSection(kFolderSection)) {
        ini.WriteString(kFolderSection, kBackupFolderKey, oneLine(values.backupFolder));
        ini.WriteString(kFolderSection, kExportFolderKey, oneLine(values.exportFolder));
    }
    ini.SaveAs(target);
}

// A file whose settings can be used: one that cannot be read (too large included) holds nothing
// for us.
bool IsFile(const std::string& path) { return !path.empty() && IniFile(path).WasRead(); }

bool NewerThan(const std::string& a, const std::string& b) {
    std::error_code ecA, ecB;
    const auto timeA = fs::last_write_time(PathOf(a), ecA), timeB = fs::last_write_time(PathOf(b), ecB);
    return !ecA && !ecB && timeA > timeB;
}
}  // namespace

// Reads come from where the last write went. A write may land in the user's copy although a file
// beside the executable exists (read-only folder, a file that cannot be replaced), so when both
// exist the newer one holds the operator's last choice.
std::string ParasetReadPath(const ParasetLocation& where) {
    const bool beside = IsFile(where.besideExecutable), user = IsFile(where.userConfig);
    if (beside && user) return NewerThan(where.userConfig, where.besideExecutable) ? where.userConfig
                                                                                  : where.besideExecutable;
    if (beside) return where.besideExecutable;
    return where.userConfig;
}

ParasetValues ReadParaset(const ParasetLocation& where) {
    const IniFile ini(ParasetReadPath(where));
    return {ini.ReadInteger(kSection, kBaudKey, 0), ini.ReadInteger(kSection, kCheckKey, 0),
            ini.ReadInteger(kLanguageSection, kLanguageKey, 0), ReadNetworkPorts(ini),
            ini.ReadInteger(kSafetySection, kLinkGuardKey, 0), ini.ReadString(kFolderSection, kBackupFolderKey, ""),
            ini.ReadString(kFolderSection, kExportFolderKey, "")};
}

std::vector<std::string> WithNetworkPortFirst(std::vector<std::string> ports, const std::string& port) {
    ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
    ports.insert(ports.begin(), port);
    if (ports.size() > kRememberedNetworkPorts) ports.resize(kRememberedNetworkPorts);
    return ports;
}

ParasetWriteResult WriteParaset(const ParasetLocation& where, const ParasetValues& values) {
    const std::string source = ParasetReadPath(where);
    ParasetWriteResult result;
    for (const std::string* target : {&where.besideExecutable, &where.userConfig}) {
        if (target->empty()) continue;
        if (target == &where.userConfig) {
            std::error_code ec;
            fs::create_directories(PathOf(*target).parent_path(), ec);
        }
        if (!MayReplace(*target)) {
            result.error = *target + ": not replaced: unreadable, read-only or not a file in a writable folder";
            continue;
        }
        try {
            SaveInto(*target, source, values);
            result.writtenTo = *target;
            result.error.clear();
            return result;
        } catch (const IniWriteError& e) {
            result.error = e.what();
        }
    }
    return result;
}

}  // namespace veltro9
