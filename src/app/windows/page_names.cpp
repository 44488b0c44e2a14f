/*
 * Blocks are matched to captions by their start register alone, and lists are built by walking
 * kBackupWrites, so the order and duplicates of the caller's vector don't show.
 */
#include "windows/page_names.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

#include "backup/backup_file.h"
#include "messages.h"

namespace blocks = veltro9::blocks;

namespace {

struct BlockName {
    veltro9::RegisterBlock block;
    const char* name;  // a page's or group's own caption, context "Tmainform"
};
// The captions are only marked here and translated at each call, so they follow the installed
// language. A block in kBackupWrites without a row here would put an empty name into the list.
const BlockName kBlockNames[] = {
    {blocks::kMotor, QT_TRANSLATE_NOOP("Tmainform", "电机参数")},
    {blocks::kSystem, QT_TRANSLATE_NOOP("Tmainform", "系统参数")},
    {blocks::kPid, QT_TRANSLATE_NOOP("Tmainform", "PID 参数")},
    {blocks::kRs485, QT_TRANSLATE_NOOP("Tmainform", "485通讯")},
    {blocks::kCan, QT_TRANSLATE_NOOP("Tmainform", "CAN通讯")},
};

}  // namespace

QString PageName(veltro9::RegisterBlock block) {
    for (const BlockName& row : kBlockNames)
        if (row.block.start == block.start) return QCoreApplication::translate("Tmainform", row.name);
    return QString();
}

QString ListedPages(const std::vector<veltro9::RegisterBlock>& chosen, bool in) {
    QStringList names;
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites) {
        const bool listed = std::any_of(chosen.begin(), chosen.end(),
                                        [block](veltro9::RegisterBlock b) { return b.start == block.start; });
        // With an empty `chosen`, `in` true lists nothing and gives the NoneListed text, while
        // `in` false lists every backup block.
        if (listed == in) names << PageName(block);
    }
    // The list's separator: "、" between Chinese names, ", " between English ones.
    return names.isEmpty() ? MessageText(Msg::NoneListed)
                           : names.join(QCoreApplication::translate("Tmainform", "、"));
}
