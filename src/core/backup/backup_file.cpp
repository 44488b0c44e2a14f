/*
 * Moves register values between images and the integer keys of an INI file, in two ways.
 * LoadBackup and WriteBackupKey work on an image that keeps the phase registers in the file's byte
 * order; WriteDriverBackup and ReadDriverBackup swap those bytes, since their image is as the
 * driver holds it. CheckBackupFile judges a file by building such a driver image from it and
 * passing that to RefusedValues. Writing goes through the rows in BackupOrder, loading in
 * BackupLoadOrder, and BackupSection supplies the section of each.
 */
#include "backup/backup_file.h"

#include <algorithm>
#include <utility>

#include "util/conversions.h"

namespace veltro9 {
namespace {

// Two blocks may share a name, as kRs485 and kCan do, so the table leads from an address to a
// section but not back to one block.
struct SectionRow {
    RegisterBlock block;
    const char* name;
};
// The names are those other copies of the tool read and write, spelling included.
constexpr SectionRow kSections[] = {
    {blocks::kMotor, "MOTOR_PARA"},
    {blocks::kSystem, "SYSTERM_PARA"},
    {blocks::kPid, "PID_PARA"},
    {blocks::kRs485, "COMMU_PARA"},
    {blocks::kCan, "COMMU_PARA"},
};

constexpr uint16_t kPhaseFirst = 46;  // phase_1_2; phase_3_4 and phase_5_6 follow
constexpr uint16_t kPhaseRegisters = 3;
constexpr unsigned kHighestPhaseDigit = 6;

// The writer puts both lower bounds of the voltage ranges first (external_input_min second);
// the reader takes internal_input_max second. Their backup steps, exchanged for reading.
constexpr uint8_t kReadEarlier = 23;  // internal_input_max
constexpr uint8_t kReadLater = 22;    // external_input_min

std::string PhaseBytes(uint16_t pair) { return FormatDecimal(pair >> 8) + "," + FormatDecimal(pair & 0xFF); }

// The three pairs' bytes, high byte first, once the last of them is read.
ShownValue ShowPhaseText(const RegisterImage& image, const RegisterRow& row) {
    // The two earlier phase rows give an empty value, so the text is made once.
    if (row.shown != Shown::PhaseLast) return {};
    ShownValue shown;
    shown.kind = ShownValue::Kind::Text;
    shown.control = row.control;
    // Needs the two registers before this one to be in the image already: 0x0102, 0x0304 and
    // 0x0506 give "1,2,3,4,5,6".
    shown.text = PhaseBytes(image.Get(row.address - 2u)) + "," + PhaseBytes(image.Get(row.address - 1u)) + "," +
                 PhaseBytes(image.Get(row.address));
    return shown;
}

}  // namespace

// No INI value can hold a line break, so it stands for a missing key.
bool HasBackupKey(const IniFile& ini, const RegisterRow& key) {
    static const std::string kMissing = "\n";
    return ini.ReadString(BackupSection(key), key.key, kMissing) != kMissing;
}

const char* BackupSection(const RegisterRow& row) {
    // Callers here use the name without a null test, so each row with a backup step must lie in
    // one of these blocks.
    for (const SectionRow& section : kSections)
        if (section.block.Holds(row.address)) return section.name;
    return nullptr;
}

std::vector<const RegisterRow*> BackupLoadOrder() {
    std::vector<const RegisterRow*> keys = BackupOrder();
    // Steps count from 1 and the vector from 0, so steps 23 and 22 are elements 22 and 21. This
    // holds only while BackupOrder returns the steps in order and without gaps.
    std::swap(keys[kReadEarlier - 1], keys[kReadLater - 1]);
    return keys;
}

// Digits 1 and 2 give 0x0102 (258), where PhaseRegister gives 0x0201 (513).
uint16_t BackupPhasePair(uint8_t earlier, uint8_t later) { return static_cast<uint16_t>((earlier << 8) | later); }

bool IsBackupFile(const IniFile& ini) {
    if (!ini.WasRead()) return false;
    // One section is enough, so a file with a single page's keys passes; its gaps are listed by
    // MissingBackupKeys.
    for (const SectionRow& section : kSections)
        if (ini.HasSection(section.name)) return true;
    return false;
}

BackupFileCheck CheckBackupFile(const IniFile& ini) {
    BackupFileCheck check;
    switch (ini.FileOrigin()) {
        case IniFile::Origin::Read:
            break;
        case IniFile::Origin::TooLarge:
            check.problem = BackupFileCheck::Problem::TooLarge;
            return check;
        case IniFile::Origin::Missing:
        case IniFile::Origin::Unreadable:
            check.problem = BackupFileCheck::Problem::CannotRead;
            check.reason = ini.UnreadReason();
            return check;
    }
    if (!IsBackupFile(ini)) {
        check.problem = BackupFileCheck::Problem::NotBackup;
        return check;
    }
    // Missing keys are listed but leave problem at None: LoadBackup skips their fields and can
    // still load the others.
    check.missingKeys = MissingBackupKeys(ini);
    check.refusedValues = RefusedBackupValues(ini);
    if (!check.refusedValues.empty()) check.problem = BackupFileCheck::Problem::RefusedValues;
    return check;
}

// A loaded page's words reach a driver exactly as the file holds them (its set button sends them
// unchanged), so the file is held to what a restore takes.
std::vector<std::string> RefusedBackupValues(const IniFile& ini) {
    RegisterImage driverRegisters;
    std::vector<const RegisterRow*> present;
    for (const RegisterRow* key : BackupLoadOrder()) {
        // An absent key is not judged as the 0 that ReadInteger would give for it; with one phase
        // key absent, the phase order is not checked either.
        if (!HasBackupKey(ini, *key)) continue;
        present.push_back(key);
        const auto value = static_cast<uint16_t>(ini.ReadInteger(BackupSection(*key), key->key, 0));
        // RefusedValues expects the driver's byte order, hence the swap that LoadBackup does not
        // make.
        driverRegisters.Set(key->address, RegisterValueOfKey(*key, value));
    }
    std::vector<std::string> words;
    for (const RefusedValue& refused : RefusedValues(driverRegisters, present)) {
        // The order is a fault of three keys together, so it is worded as a range of keys without
        // a single value.
        if (refused.phaseOrder) {
            words.push_back("MOTOR_PARA/phase_1_2..phase_5_6 (1-6)");
            continue;
        }
        words.push_back(std::string(BackupSection(*refused.row)) + "/" + refused.row->key + "=" +
                        std::to_string(refused.value) + " (" + std::to_string(refused.allowed.min) + "-" +
                        std::to_string(refused.allowed.max) + ")");
    }
    return words;
}

std::vector<std::string> MissingBackupKeys(const IniFile& ini) {
    std::vector<std::string> missing;
    for (const RegisterRow* key : BackupLoadOrder())
        if (!HasBackupKey(ini, *key))
            missing.push_back(std::string(BackupSection(*key)) + "/" + key->key);
    return missing;
}

namespace {
// The controls of the fields with a key missing from the file: both halves of a pair and the
// three phase keys go or stay together.
std::vector<std::string> FieldsMissingAKey(const IniFile& ini) {
    // A control can be listed more than once, which does no harm as the list is only searched.
    std::vector<std::string> controls;
    for (const RegisterRow* key : BackupOrder())
        if (!HasBackupKey(ini, *key)) controls.emplace_back(key->control);
    return controls;
}
}  // namespace

std::vector<ShownValue> LoadBackup(const IniFile& ini, RegisterImage& image) {
    // Apart from the phase text, a key shows as its register does after a read reply.
    RegisterDisplay display;
    std::vector<ShownValue> shown;
    // Collected before the first Set: otherwise the first half of a pair would be in the image by
    // the time its second half was found missing.
    const std::vector<std::string> incomplete = FieldsMissingAKey(ini);
    for (const RegisterRow* key : BackupLoadOrder()) {
        if (std::find(incomplete.begin(), incomplete.end(), key->control) != incomplete.end()) continue;
        // Stored without RegisterValueOfKey, so the phase registers of this image differ in byte
        // order from those of a driver's image.
        image.Set(key->address, static_cast<uint16_t>(ini.ReadInteger(BackupSection(*key), key->key, 0)));
        ShownValue value = key->encoding == Encoding::Phase ? ShowPhaseText(image, *key)
                                                            : display.Show(image, key->address);
        if (value.kind != ShownValue::Kind::Nothing) shown.push_back(std::move(value));
    }
    return shown;
}

void WriteBackupKey(IniFile& ini, const RegisterImage& image, const RegisterRow& row) {
    // No byte swap: the image must hold phase pairs in the file's order, as LoadBackup leaves
    // them.
    ini.WriteInteger(BackupSection(row), row.key, image.Get(row.address));
}

uint16_t KeyValueOfRegister(const RegisterRow& row, uint16_t registerValue) {
    if (row.encoding != Encoding::Phase) return registerValue;
    // 0x0201 shifted left is 0x20100; with the high byte 0x02 added and the cast dropping the top
    // bits, 0x0102 remains.
    return static_cast<uint16_t>((registerValue << 8) | (registerValue >> 8));
}

// Exchanging the bytes is its own inverse.
uint16_t RegisterValueOfKey(const RegisterRow& row, uint16_t keyValue) { return KeyValueOfRegister(row, keyValue); }

bool IsPhaseSequence(const RegisterImage& driverRegisters) {
    // Bit d is set once digit d has been met. Six digits fill bits 1 to 6 (0x7E) only if none
    // repeats: 1,1,3,4,5,6 leaves bit 2 clear and ends at 0x7A.
    unsigned seen = 0;
    for (uint16_t address = kPhaseFirst; address < kPhaseFirst + kPhaseRegisters; ++address)
        for (const unsigned digit : {driverRegisters.Get(address) & 0xFFu, unsigned(driverRegisters.Get(address)) >> 8u}) {
            // Has to come before the shift, as a byte can be up to 255 and a shift that wide is
            // undefined.
            if (digit < kBackupPhase.lowestDigit || digit > kHighestPhaseDigit) return false;
            seen |= 1u << digit;
        }
    return seen == 0x7Eu;  // each of 1..6 once
}

bool IsPhasePair(uint16_t registerValue) {
    const unsigned low = registerValue & 0xFFu, high = registerValue >> 8u;
    const auto digit = [](unsigned d) { return d >= kBackupPhase.lowestDigit && d <= kHighestPhaseDigit; };
    // 0x0201 passes and 0x0101 does not. A digit repeated in another pair goes unnoticed here;
    // that takes IsPhaseSequence.
    return digit(low) && digit(high) && low != high;
}

std::vector<RefusedValue> RefusedValues(const RegisterImage& driverRegisters, const std::vector<const RegisterRow*>& keys) {
    std::vector<RefusedValue> refused;
    size_t phaseKeys = 0;
    for (const RegisterRow* row : keys) {
        if (row->encoding == Encoding::Phase) {
            // Phase rows are only counted here, because their digits make sense as a set; the
            // count relies on `keys` naming no row twice.
            ++phaseKeys;
            continue;
        }
        const ValueRange allowed = AllowedValues(*row);
        const uint16_t value = driverRegisters.Get(row->address);
        if (!allowed.Holds(value)) refused.push_back({row, value, allowed});
    }
    if (phaseKeys == kPhaseRegisters && !IsPhaseSequence(driverRegisters))
        refused.push_back({FindRegister(kPhaseFirst), driverRegisters.Get(kPhaseFirst),
                           {kBackupPhase.lowestDigit, kHighestPhaseDigit}, true});
    return refused;
}

// Both images must keep phase pairs in the same byte order, or equal settings would be listed as
// different.
std::vector<const RegisterRow*> DifferingKeys(const RegisterImage& wanted, const RegisterImage& actual) {
    std::vector<const RegisterRow*> differing;
    for (const RegisterRow* key : BackupOrder())
        if (wanted.Get(key->address) != actual.Get(key->address)) differing.push_back(key);
    return differing;
}

namespace {
// Ties a key to a BackupSource member, so that writing and reading share one table and a new item
// needs one more row.
struct SourceKey {
    const char* key;
    std::string BackupSource::*item;
};
constexpr SourceKey kSourceKeys[] = {
    {"device_id", &BackupSource::deviceId}, {"firmware", &BackupSource::firmware}, {"address", &BackupSource::address},
    {"port", &BackupSource::port},          {"line", &BackupSource::line},         {"time", &BackupSource::time},
    {"program", &BackupSource::program},
};
}  // namespace

void WriteBackupSource(IniFile& ini, const BackupSource& source) {
    for (const SourceKey& row : kSourceKeys) ini.WriteString(kBackupSourceSection, row.key, source.*row.item);
}

bool ReadBackupSource(const IniFile& ini, BackupSource& source) {
    if (!ini.HasSection(kBackupSourceSection)) return false;
    // An item missing from the section overwrites what source held with ""; without the section,
    // source is left untouched.
    for (const SourceKey& row : kSourceKeys) source.*row.item = ini.ReadString(kBackupSourceSection, row.key, "");
    return true;
}

void WriteDriverBackup(IniFile& ini, const RegisterImage& driverRegisters) {
    for (const RegisterRow* key : BackupOrder())
        ini.WriteInteger(BackupSection(*key), key->key,
                         KeyValueOfRegister(*key, driverRegisters.Get(key->address)));
}

std::vector<std::string> ReadDriverBackup(const IniFile& ini, RegisterImage& driverRegisters) {
    // Stands for a missing key: no INI value can hold a line break.
    static const std::string kMissing = "\n";
    std::vector<std::string> problems;
    // A bad key does not end the loop, so one pass names every problem in the file.
    for (const RegisterRow* key : BackupLoadOrder()) {
        const char* section = BackupSection(*key);
        const std::string text = ini.ReadString(section, key->key, kMissing);
        const std::string where = std::string(section) + "/" + key->key + ": ";
        if (text == kMissing) {
            problems.push_back(where + "missing");
            continue;
        }
        const std::optional<int32_t> value = ParseInt32(text, HexPrefix::Accepted);
        // Negative 16-bit numbers get through to the sign test for a message of their own: "-1" is
        // refused there, "-40000" and "70000" here.
        if (!value || *value < -32768 || *value > 65535) {
            problems.push_back(where + "'" + text + "' is not a 16-bit number");
            continue;
        }
        // The window writes 0..65535: a sign is a hand-made value whose meaning is a guess
        // (rate_current=-1 would reach the driver as 655.35 A).
        if (*value < 0) {
            problems.push_back(where + "'" + text + "' has a sign: a key holds 0 to 65535");
            continue;
        }
        // Good keys are stored even when others fail, so the image is complete only if the
        // returned list is empty.
        driverRegisters.Set(key->address, RegisterValueOfKey(*key, static_cast<uint16_t>(*value)));
    }
    return problems;
}

}  // namespace veltro9
