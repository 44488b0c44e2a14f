#pragma once
// The parameter backup file: the registers of the four parameter pages as integer keys of an INI
// file. The keys, their registers, controls and encodings are the rows of kRegisterMap that have
// a backupStep (BackupOrder gives the order they are written in); this adds their sections, the
// order they are read in and the phase pairs in the file's own byte order.

#include <cstdint>
#include <string>
#include <vector>

#include "device/encodings.h"
#include "device/register_display.h"
#include "device/register_image.h"
#include "device/register_map.h"
#include "util/ini_file.h"

namespace veltro9 {

// The section of a backed-up register, by its block; nullptr for a register outside them.
const char* BackupSection(const RegisterRow& row);

// The order the keys are read in: the order they are written in, except that each voltage range
// is read whole, its lower bound first.
std::vector<const RegisterRow*> BackupLoadOrder();

// A phase pair as the file holds it: the earlier digit in the high byte, the reverse of the
// driver's registers. The backup's check accepts the digits 1 to 6.
uint16_t BackupPhasePair(uint8_t earlier, uint8_t later);
inline constexpr PhaseRule kBackupPhase{1, BackupPhasePair};

// A file this program could have written: read whole, and holding at least one of its sections.
// Anything else (a missing path, a folder, an image renamed to .ini) would load as all zeros.
bool IsBackupFile(const IniFile& ini);

// Why a file cannot be loaded as a backup, and the keys a usable one lacks.
struct BackupFileCheck {
    enum class Problem { None, CannotRead, TooLarge, NotBackup, RefusedValues };
    Problem problem = Problem::None;
    std::string reason;                    // the system's reason, for CannotRead
    std::vector<std::string> missingKeys;  // "MOTOR_PARA/polse", in reading order
    // For RefusedValues, by RefusedValues' rule: "MOTOR_PARA/polse=0 (1-65535)", in reading order.
    std::vector<std::string> refusedValues;
};
BackupFileCheck CheckBackupFile(const IniFile& ini);

// The values of the keys the file holds that a driver would not take, worded as in BackupFileCheck.
std::vector<std::string> RefusedBackupValues(const IniFile& ini);

// Whether the file holds the key of a backed-up register.
bool HasBackupKey(const IniFile& ini, const RegisterRow& key);

// The keys the file lacks, as "SECTION/key" in reading order.
std::vector<std::string> MissingBackupKeys(const IniFile& ini);

// Reads every key (0 when it is not a number), stores its low 16 bits into the image and returns
// what the pages then show, in reading order: a pair once both its halves are read, the phase
// text once its three keys are. A field with a key missing from the file is left as it was, in
// the image and on its page: a zero in its place could reach a driver.
std::vector<ShownValue> LoadBackup(const IniFile& ini, RegisterImage& image);

// Sets a backed-up register's key to the value the image holds for it.
void WriteBackupKey(IniFile& ini, const RegisterImage& image, const RegisterRow& row);

// A register's value as the driver holds it and as its key holds it: they differ only for the
// phase pairs, whose bytes the file keeps the other way round.
uint16_t KeyValueOfRegister(const RegisterRow& row, uint16_t registerValue);
uint16_t RegisterValueOfKey(const RegisterRow& row, uint16_t keyValue);

// The blocks a backup is written to a driver in, as the pages' set buttons send them; the
// driver's own line settings last, since they may move it to another address or baud rate.
inline constexpr RegisterBlock kBackupWrites[] = {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kCan,
                                                  blocks::kRs485};

// The one check of what a driver takes, shared by every path that puts values into one (a page
// loaded from a file, a restore, a set): each key's AllowedValues, and the three phase pairs an
// order of the digits 1 to 6, the earlier digit of each pair in the low byte as the driver holds it.
bool IsPhaseSequence(const RegisterImage& driverRegisters);
// One phase register on its own: two different digits from 1 to 6.
bool IsPhasePair(uint16_t registerValue);
struct RefusedValue {
    const RegisterRow* row;  // for the phase order: the first phase register
    uint16_t value;
    ValueRange allowed;      // for the phase order: the digits' range
    bool phaseOrder = false;
};
// The values of `keys` (backed-up rows, as the driver is to hold them) that the driver would not
// take; the phase order is checked when all three phase keys are among them.
std::vector<RefusedValue> RefusedValues(const RegisterImage& driverRegisters, const std::vector<const RegisterRow*>& keys);

// The backed-up registers whose values differ between two images, in the file's order.
std::vector<const RegisterRow*> DifferingKeys(const RegisterImage& wanted, const RegisterImage& actual);

// Where a backup came from, in a section of its own that the loaders of the four pages pass over
// (older copies of the program included), so that a file on a line's share says which driver,
// when and by what it was taken. Every item is text as written; "" where it was not known.
inline constexpr const char* kBackupSourceSection = "BACKUP_SOURCE";
struct BackupSource {
    std::string deviceId;  // "9"
    std::string firmware;  // "V1.02"
    std::string address;   // "1"
    std::string port;      // "/dev/ttyUSB0", "rtu+tcp://10.0.0.5:4001"
    std::string line;      // "9600 8N1"; "" through a gateway, whose line is its own
    std::string time;      // ISO 8601 with the offset from UTC: "2027-01-02T18:45:00+01:00"
    std::string program;   // "veltro9-cli 1.4.0"
};
void WriteBackupSource(IniFile& ini, const BackupSource& source);
// The items the file holds; false when it has no such section (a file of the window, or older).
bool ReadBackupSource(const IniFile& ini, BackupSource& source);

// Every key from the registers as read from the driver: the file the window writes after
// reading the four pages.
void WriteDriverBackup(IniFile& ini, const RegisterImage& driverRegisters);

// Every key into the registers as the driver is to hold them. Unlike LoadBackup, a key that is
// missing or not a 16-bit number is not taken as 0: it is named in the returned problems
// ("MOTOR_PARA/polse: missing"), and nothing of such a file should reach a driver. A value with a
// sign is refused too: the window never writes one.
std::vector<std::string> ReadDriverBackup(const IniFile& ini, RegisterImage& driverRegisters);

}  // namespace veltro9
