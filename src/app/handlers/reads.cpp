// Read buttons and page entry: one 0x03 request for the block of each; the pole-pair field.

#include <QCoreApplication>

#include "dialogs.h"
#include "windows/mainform.h"
#include "messages.h"
#include "ui_mainform.h"

namespace blocks = veltro9::blocks;

using RequestKind = veltro9::COMMUNICATION::RequestKind;

// The operator's own read replaces what a file put on the page.
void Tmainform::ReadBlockFromButton(veltro9::RegisterBlock block) {
    std::vector<uint8_t> sent;
    const auto gate = ctx_.communication.SendReadIfFree(block.start, block.count, RequestKind::Operator, &sent);
    if (!RequestMayLeave(gate, [this, block] { ReadBlockFromButton(block); })) return;
    ShowSent(sent);
    for (const veltro9::RegisterBlock& held : fromFile_)
        if (block.Holds(held.start)) SetHoldsFileValues(held, false);
}

void Tmainform::ReadBlockOnPageEntry(veltro9::RegisterBlock block) {
    if (!ui_->CheckBox3->isChecked()) return;
    std::vector<uint8_t> sent;
    if (ctx_.communication.SendReadIfFree(block.start, block.count, RequestKind::Background, &sent) ==
        veltro9::COMMUNICATION::Gate::Free)
        ShowSent(sent);
}

// A page filled from a file keeps those values until they are written or read by its button:
// reading it now would put the driver's own values back, which its set button would then send.
void Tmainform::ReadPageOnEntry(veltro9::RegisterBlock block) {
    for (const veltro9::RegisterBlock& held : fromFile_)
        if (block.Holds(held.start)) return;
    ReadBlockOnPageEntry(block);
}

void Tmainform::Button7Click() { ReadBlockFromButton(blocks::kDeviceInfo); }
void Tmainform::Button8Click() { ReadBlockFromButton(blocks::kLiveStatus); }
void Tmainform::Button9Click() { ReadBlockFromButton(blocks::kMotor); }
void Tmainform::Button11Click() { ReadBlockFromButton(blocks::kSystem); }
void Tmainform::Button13Clickk() { ReadBlockFromButton(blocks::kPid); }
void Tmainform::Button2Click() { ReadBlockFromButton(blocks::kRs485); }
void Tmainform::Button6Click() { ReadBlockFromButton(blocks::kCan); }

void Tmainform::TabSheet2Show() { ReadPageOnEntry(blocks::kMotor); }
void Tmainform::TabSheet3Show() { ReadPageOnEntry(blocks::kSystem); }
void Tmainform::TabSheet4Show() { ReadPageOnEntry(blocks::kPid); }
void Tmainform::TabSheet5Show() { ReadPageOnEntry(blocks::kCommunicationPage); }

// Like entering the page; a page holding a file's values is not read either.
void Tmainform::ReadActivePageAfterOpen() {
    const QWidget* page = ui_->PageControl1->currentWidget();
    const struct {
        const QWidget* page;
        veltro9::RegisterBlock block;
    } pages[] = {{ui_->TabSheet2, blocks::kMotor}, {ui_->TabSheet3, blocks::kSystem}, {ui_->TabSheet4, blocks::kPid}};
    for (const auto& p : pages)
        if (p.page == page && !HoldsFileValues(p.block)) ReadBlockFromButton(p.block);
    if (page == ui_->TabSheet5) ReadPageOnEntry(blocks::kCommunicationPage);
}

// A pole-pair count below 1 becomes 1; setting the text runs this once more, which then finds 1.
void Tmainform::Edit17Change() {
    const QString caption = QCoreApplication::translate("Fields", veltro9::FindField("Edit17")->caption);
    if (page_->WholeNumberIn(ui_->Edit17, caption) < 1) ui_->Edit17->setText(QStringLiteral("1"));
}
