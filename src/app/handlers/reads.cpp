// Read buttons and page entry: one 0x03 request for the block of each; the pole-pair field.

#include <QCoreApplication>

#include "dialogs.h"
#include "mainform.h"
#include "messages.h"

namespace blocks = veltro9::blocks;

void Tmainform::ReadBlockFromButton(veltro9::RegisterBlock block) {
    std::vector<uint8_t> sent;
    if (RequestMayLeave(ctx_.communication.SendReadIfFree(block.start, block.count, false, &sent)))
        ShowSent(sent);
}

void Tmainform::ReadBlockOnPageEntry(veltro9::RegisterBlock block) {
    if (!CheckBox3->isChecked()) return;
    std::vector<uint8_t> sent;
    if (ctx_.communication.SendReadIfFree(block.start, block.count, false, &sent) ==
        veltro9::COMMUNICATION::Gate::Free)
        ShowSent(sent);
}

void Tmainform::Button7Click() { ReadBlockFromButton(blocks::kDeviceInfo); }
void Tmainform::Button8Click() { ReadBlockFromButton(blocks::kLiveStatus); }
void Tmainform::Button9Click() { ReadBlockFromButton(blocks::kMotor); }
void Tmainform::Button11Click() { ReadBlockFromButton(blocks::kSystem); }
void Tmainform::Button13Clickk() { ReadBlockFromButton(blocks::kPid); }
void Tmainform::Button2Click() { ReadBlockFromButton(blocks::kRs485); }
void Tmainform::Button6Click() { ReadBlockFromButton(blocks::kCan); }

void Tmainform::TabSheet2Show() { ReadBlockOnPageEntry(blocks::kMotor); }
void Tmainform::TabSheet3Show() { ReadBlockOnPageEntry(blocks::kSystem); }
void Tmainform::TabSheet4Show() { ReadBlockOnPageEntry(blocks::kPid); }
void Tmainform::TabSheet5Show() { ReadBlockOnPageEntry(blocks::kCommunicationPage); }

void Tmainform::ReadActivePageAfterOpen() {
    const QWidget* page = PageControl1->currentWidget();
    if (page == TabSheet2) Button9Click();
    else if (page == TabSheet3) Button11Click();
    else if (page == TabSheet4) Button13Clickk();
    else if (page == TabSheet5) ReadBlockOnPageEntry(blocks::kCommunicationPage);
}

// A pole-pair count below 1 becomes 1; setting the text runs this once more, which then finds 1.
void Tmainform::Edit17Change() {
    const QString caption = QCoreApplication::translate("Fields", veltro9::FindField("Edit17")->caption);
    if (WholeNumberIn(Edit17, caption) < 1) Edit17->setText(QStringLiteral("1"));
}
