#pragma once
// The parameter backup file: the registers of the four parameter pages as integer keys of an INI
// file. The keys, their registers, controls and encodings are the rows of kRegisterMap that have
// a backupStep (BackupOrder gives the order they are written in); this adds their sections, the
// order they are read in and the phase pairs in the file's own byte order.

#include <cstdint>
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

// Reads every key (0 when it is missing or not a number), stores its low 16 bits into the image
// and returns what the pages then show, in reading order: a pair once both its halves are read,
// the phase text once its three keys are.
std::vector<ShownValue> LoadBackup(const IniFile& ini, RegisterImage& image);

// Sets a backed-up register's key to the value the image holds for it.
void WriteBackupKey(IniFile& ini, const RegisterImage& image, const RegisterRow& row);

}  // namespace veltro9
