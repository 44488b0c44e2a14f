// Read buttons and page entry: one 0x03 request for the block of each.

#include "dialogs.h"
#include "mainform.h"
#include "messages.h"

namespace {
struct ReadBlock {
    uint16_t start;
    uint16_t count;
};
constexpr ReadBlock kDeviceInfo{0, 3}, kLiveStatus{8, 16}, kMotor{40, 18}, kSystem{64, 9}, kPid{74, 6},
    kRs485{80, 4}, kCan{84, 6}, kCommunicationPage{80, 10};
}  // namespace

// A button reports a closed port; a busy master or an open write window drops the click.
void Tmainform::ReadBlockFromButton(uint16_t start, uint16_t count) {
    std::vector<uint8_t> sent;
    switch (ctx_.communication.SendReadIfFree(start, count, false, &sent)) {
        case veltro9::COMMUNICATION::Gate::PortClosed:
            Warn(Msg::PortNotOpen);
            return;
        case veltro9::COMMUNICATION::Gate::Occupied:
            return;
        case veltro9::COMMUNICATION::Gate::Free:
            ShowSent(sent);
            return;
    }
}

void Tmainform::ReadBlockOnPageEntry(uint16_t start, uint16_t count) {
    if (!CheckBox3->isChecked()) return;
    std::vector<uint8_t> sent;
    if (ctx_.communication.SendReadIfFree(start, count, false, &sent) == veltro9::COMMUNICATION::Gate::Free)
        ShowSent(sent);
}

void Tmainform::Button7Click() { ReadBlockFromButton(kDeviceInfo.start, kDeviceInfo.count); }
void Tmainform::Button8Click() { ReadBlockFromButton(kLiveStatus.start, kLiveStatus.count); }
void Tmainform::Button9Click() { ReadBlockFromButton(kMotor.start, kMotor.count); }
void Tmainform::Button11Click() { ReadBlockFromButton(kSystem.start, kSystem.count); }
void Tmainform::Button13Clickk() { ReadBlockFromButton(kPid.start, kPid.count); }
void Tmainform::Button2Click() { ReadBlockFromButton(kRs485.start, kRs485.count); }
void Tmainform::Button6Click() { ReadBlockFromButton(kCan.start, kCan.count); }

void Tmainform::TabSheet2Show() { ReadBlockOnPageEntry(kMotor.start, kMotor.count); }
void Tmainform::TabSheet3Show() { ReadBlockOnPageEntry(kSystem.start, kSystem.count); }
void Tmainform::TabSheet4Show() { ReadBlockOnPageEntry(kPid.start, kPid.count); }
void Tmainform::TabSheet5Show() { ReadBlockOnPageEntry(kCommunicationPage.start, kCommunicationPage.count); }

void Tmainform::ReadActivePageAfterOpen() {
    switch (PageControl1->currentIndex()) {
        case 1: Button9Click(); break;
        case 2: Button11Click(); break;
        case 3: Button13Clickk(); break;
        case 4: ReadBlockOnPageEntry(kCommunicationPage.start, kCommunicationPage.count); break;
        default: break;
    }
}
