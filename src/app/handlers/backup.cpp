// The file menu's backup commands: the four parameter pages to and from an INI file. Neither
// looks at the link or sends anything; a loaded backup reaches the driver only through the pages'
// "设    置" buttons.

#include <QFile>

#include "backup/backup_file.h"
#include "dialogs.h"
#include "mainform.h"
#include "messages.h"

using veltro9::Encoding;

namespace {

const QString kDefaultExtension = QStringLiteral("*.ini");
const QString kFilter = QStringLiteral("ini files (*.ini)");

std::string LocalPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

}  // namespace

// A cancelled dialog is a failure too.
void Tmainform::N4Click() {
    int result = 1;
    if (const auto fileName = dialogs_.OpenFile(kDefaultExtension, kFilter)) result = LoadBackupFile(*fileName);
    ReportBackupResult(result, Msg::LoadFailed, Msg::LoadSucceeded);
}

// A save that throws shows the error through the handler's guard, and neither message of its own.
void Tmainform::N5Click() {
    int result = 1;
    if (const auto fileName = dialogs_.SaveFile(kDefaultExtension, kFilter)) result = SaveBackupFile(*fileName);
    ReportBackupResult(result, Msg::BackupFailed, Msg::BackupSucceeded);
}

void Tmainform::ReportBackupResult(int result, Msg failed, Msg succeeded) {
    if (result != 0)
        Warn(failed);
    else
        dialogs_.MessageBox(Text(succeeded), Text(Msg::CaptionTips));
}

// Nothing is decided from a file that is not a backup: loading it would fill the pages with zeros
// that the set buttons would then send.
int Tmainform::LoadBackupFile(const QString& fileName) {
    const veltro9::IniFile ini(LocalPath(fileName));
    if (!veltro9::IsBackupFile(ini)) return 1;
    for (const veltro9::ShownValue& shown : veltro9::LoadBackup(ini, ctx_.registerImage)) ShowInControl(shown);
    return 0;
}

// The file is written once, at the end: a text that does not convert or a file that cannot be
// written throws before anything of it changed. RegisterImage keeps the values encoded until then.
int Tmainform::SaveBackupFile(const QString& fileName) {
    veltro9::IniFile ini(LocalPath(fileName));
    bool phaseStored = false;
    for (const veltro9::RegisterRow* key : veltro9::BackupOrder()) {
        if (key->encoding == Encoding::Phase) {
            // A phase text the check refuses leaves its registers and its three keys as they were.
            if (key->StartsField()) phaseStored = EncodePhaseText(key->address, veltro9::kBackupPhase);
            if (!phaseStored) continue;
        } else if (key->StartsField()) {
            EncodeField(*key);  // both halves of a pair at once
        }
        veltro9::WriteBackupKey(ini, ctx_.registerImage, *key);
    }
    ini.Save();
    return 0;
}
