// The file menu's backup commands: the four parameter pages to and from an INI file. Neither
// looks at the link or sends anything; a loaded backup reaches the driver only through the pages'
// "设    置" buttons.

#include <QFile>
#include <QStringList>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "backup/backup_file.h"
#include "dialogs.h"
#include "windows/mainform.h"
#include "file_reasons.h"
#include "messages.h"
#include "windows/page_names.h"
#include "ui_mainform.h"

using veltro9::Encoding;

namespace {

const QString kDefaultExtension = QStringLiteral("*.ini");
const QString kFilter = QStringLiteral("ini files (*.ini)");

std::string LocalPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// A field the operator types into: empty, it holds no value at all (a list without a selection
// and a check box always hold one).
bool TypedText(Encoding encoding) {
    return encoding == Encoding::Word || encoding == Encoding::Hundredths || encoding == Encoding::Long ||
           encoding == Encoding::Gain || encoding == Encoding::Phase;
}

}  // namespace

// A cancelled dialog is a failure too. A file that cannot be loaded says why; one that lacks
// keys is loaded only when the operator agrees, and then without them.
void Tmainform::N4Click() {
    const auto fileName = dialogs_.OpenFile(kDefaultExtension, kFilter, tr("打开参数备份"));
    if (!fileName) return Warn(Msg::LoadFailed);
    const veltro9::IniFile ini(LocalPath(*fileName));
    const veltro9::BackupFileCheck check = veltro9::CheckBackupFile(ini);
    if (check.problem != veltro9::BackupFileCheck::Problem::None)
        return dialogs_.MessageBox(LoadRefusal(check), Text(Msg::CaptionWarning));
    if (!check.missingKeys.empty()) {
        QStringList keys;
        for (const std::string& key : check.missingKeys) keys << QString::fromStdString(key);
        if (!dialogs_.Question(Text(Msg::LoadMissingKeys).arg(keys.join(QLatin1Char('\n'))), Text(Msg::CaptionTips)))
            return Warn(Msg::LoadFailed);
    }
    LoadPagesFrom(ini);
    ReportBackupResult(0, Msg::LoadFailed, Msg::LoadSucceeded);
}

QString Tmainform::LoadRefusal(const veltro9::BackupFileCheck& check) const {
    using Problem = veltro9::BackupFileCheck::Problem;
    switch (check.problem) {
        case Problem::TooLarge:
            return Text(Msg::LoadFailedTooLarge);
        case Problem::CannotRead:
            return Text(Msg::LoadFailedUnreadable).arg(FileReasonText(check.reason));
        case Problem::RefusedValues: {
            QStringList values;
            for (const std::string& value : check.refusedValues) values << QString::fromStdString(value);
            return Text(Msg::LoadFailedRefusedValues).arg(values.join(QLatin1Char('\n')));
        }
        case Problem::NotBackup:
        case Problem::None:
            break;
    }
    return Text(Msg::LoadFailedNotBackup);
}

// Pages never read nor loaded are named first: their empty fields would stop the save at the
// first of them. With the port open they are read before the save; else the operator may still
// save what the pages show.
void Tmainform::N5Click() {
    pagesBeforeSave_.clear();
    const std::vector<veltro9::RegisterBlock> unread = UnreadBackupPages();
    if (!unread.empty()) {
        const bool open = ctx_.usart.PortOpen.load() == 1;
        const bool yes = dialogs_.Question(
            Text(open ? Msg::BackupPagesUnreadReadFirst : Msg::BackupPagesUnreadSaveAnyway).arg(ListedPages(unread)),
            Text(Msg::CaptionTips));
        if (!yes) return;
        if (open) return ReadPagesThenSave(unread);
    }
    SaveBackupAskingForTheFile();
}

// A save that throws shows the error through the handler's guard, and neither message of its own.
void Tmainform::SaveBackupAskingForTheFile() {
    int result = 1;
    if (const auto fileName = dialogs_.SaveFile(kDefaultExtension, kFilter, tr("保存参数备份")))
        result = SaveBackupFile(*fileName);
    ReportBackupResult(result, Msg::BackupFailed, Msg::BackupSucceeded);
}

// Pages neither read nor loaded that still have an empty field: a page the operator filled in
// by hand is the operator's to save.
std::vector<veltro9::RegisterBlock> Tmainform::UnreadBackupPages() const {
    std::vector<veltro9::RegisterBlock> unread;
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites) {
        if (session_.HasBeenRead(block.start) || HoldsFileValues(block)) continue;
        const auto& keys = veltro9::BackupOrder();
        if (std::any_of(keys.begin(), keys.end(), [&](const veltro9::RegisterRow* key) {
                return block.Holds(key->address) && key->StartsField() && TypedText(key->encoding) &&
                       page_->FieldText(*key).trimmed().isEmpty();
            }))
            unread.push_back(block);
    }
    return unread;
}

void Tmainform::ReadPagesThenSave(std::vector<veltro9::RegisterBlock> pages) {
    pagesBeforeSave_ = std::move(pages);
    ReadNextPageBeforeSave();
}

// One page at a time, each when the reply before it has been handled; the save follows the last.
void Tmainform::ReadNextPageBeforeSave() {
    if (pagesBeforeSave_.empty()) return;
    if (session_.HasBeenRead(pagesBeforeSave_.front().start)) pagesBeforeSave_.erase(pagesBeforeSave_.begin());
    // From the event loop: the file dialog must not sit inside the reply's handling.
    if (pagesBeforeSave_.empty())
        return QTimer::singleShot(0, this, [this] { RunHandler(&Tmainform::SaveBackupAskingForTheFile); });
    if (ctx_.communication.Check() != veltro9::COMMUNICATION::Gate::Free) return;
    ReadBlockFromButton(pagesBeforeSave_.front());
}

void Tmainform::ReportBackupResult(int result, Msg failed, Msg succeeded) {
    if (result != 0)
        Warn(failed);
    else
        dialogs_.MessageBox(Text(succeeded), Text(Msg::CaptionTips));
}

// Nothing is decided from a file that is not a backup: loading it would fill the pages with zeros
// that the set buttons would then send; nor from one holding values a driver does not take. The keys a file lacks leave their fields as they are.
int Tmainform::LoadBackupFile(const QString& fileName) {
    const veltro9::IniFile ini(LocalPath(fileName));
    if (!veltro9::IsBackupFile(ini) || !veltro9::RefusedBackupValues(ini).empty()) return 1;
    LoadPagesFrom(ini);
    return 0;
}

void Tmainform::LoadPagesFrom(const veltro9::IniFile& ini) {
    const std::vector<veltro9::ShownValue> shown = veltro9::LoadBackup(ini, ctx_.registerImage);
    // The fields remember the file's words as the driver is to hold them: the phase pairs the
    // other way round.
    veltro9::RegisterImage driverWords = ctx_.registerImage;
    for (const veltro9::RegisterRow* key : veltro9::BackupOrder())
        driverWords.Set(key->address, veltro9::RegisterValueOfKey(*key, ctx_.registerImage.Get(key->address)));
    for (const veltro9::ShownValue& value : shown) page_->ShowInControl(value, &driverWords);
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites)
        for (const veltro9::RegisterRow* key : veltro9::BackupOrder())
            if (block.Holds(key->address) && veltro9::HasBackupKey(ini, *key)) SetHoldsFileValues(block, true);
}

// ---- Pages holding a file's values --------------------------------------------------------

namespace {
struct PageTab {
    FormPage* Ui::Tmainform::*page;
    veltro9::RegisterBlock blocks[2];
};
const PageTab kPageTabs[] = {
    {&Ui::Tmainform::TabSheet2, {veltro9::blocks::kMotor, {}}},
    {&Ui::Tmainform::TabSheet3, {veltro9::blocks::kSystem, {}}},
    {&Ui::Tmainform::TabSheet4, {veltro9::blocks::kPid, {}}},
    {&Ui::Tmainform::TabSheet5, {veltro9::blocks::kRs485, veltro9::blocks::kCan}},
};
const QColor kFileMarkColor(0xC0, 0x40, 0x00);
bool SameBlock(veltro9::RegisterBlock a, veltro9::RegisterBlock b) { return a.start == b.start && a.count == b.count; }
}  // namespace

bool Tmainform::HoldsFileValues(veltro9::RegisterBlock block) const {
    return std::any_of(fromFile_.begin(), fromFile_.end(),
                       [block](veltro9::RegisterBlock held) { return SameBlock(held, block); });
}

void Tmainform::SetHoldsFileValues(veltro9::RegisterBlock block, bool held) {
    if (held == HoldsFileValues(block)) return;
    if (held)
        fromFile_.push_back(block);
    else
        fromFile_.erase(std::remove_if(fromFile_.begin(), fromFile_.end(),
                                       [block](veltro9::RegisterBlock b) { return SameBlock(b, block); }),
                        fromFile_.end());
    ShowFileMarks();
}

// The tab bar has no room to spare in English, so the mark is the title's colour; its tooltip
// says what it means in the operator's language.
void Tmainform::ShowFileMarks() {
    QTabBar* bar = ui_->PageControl1->tabBar();
    for (const PageTab& tab : kPageTabs) {
        const int index = ui_->PageControl1->indexOf(ui_.get()->*tab.page);
        const bool marked = std::any_of(std::begin(tab.blocks), std::end(tab.blocks), [this](veltro9::RegisterBlock b) {
            return b.count != 0 && HoldsFileValues(b);
        });
        bar->setTabTextColor(index, marked ? kFileMarkColor : QColor());
        ui_->PageControl1->setTabToolTip(index, marked ? tr("此页的值来自备份文件，尚未写入驱动器") : QString());
    }
}

// The file is written once, at the end: a text that does not convert or a file that cannot be
// written throws before anything of it changed. RegisterImage keeps the values encoded until then.
int Tmainform::SaveBackupFile(const QString& fileName) {
    veltro9::IniFile ini(LocalPath(fileName));
    bool phaseStored = false;
    for (const veltro9::RegisterRow* key : veltro9::BackupOrder()) {
        if (key->encoding == Encoding::Phase) {
            // A phase text the check refuses leaves its registers and its three keys as they were.
            if (key->StartsField()) phaseStored = page_->EncodePhaseText(key->address, veltro9::kBackupPhase);
            if (!phaseStored) continue;
        } else if (key->StartsField()) {
            page_->EncodeField(*key);  // both halves of a pair at once
        }
        veltro9::WriteBackupKey(ini, ctx_.registerImage, *key);
    }
    ini.Save();
    return 0;
}
