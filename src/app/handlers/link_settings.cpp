// The link settings: the port and its line are the port controller's; the device address is the
// window's own.

#include <QLineEdit>

#include "windows/mainform.h"
#include "windows/tuning_assistant.h"
#include "ui_mainform.h"

void Tmainform::MakePortController() {
    PortController::Hooks hooks;
    hooks.beforeClose = [this] {
        if (tuning_ != nullptr) tuning_->StopBeforePortCloses();
        PutBackLinkGuard();
    };
    hooks.connectionOpened = [this] { LinkGuardConnectionOpened(); };
    hooks.openedByOperator = [this] {
        if (ui_->CheckBox3->isChecked()) ReadActivePageAfterOpen();
    };
    const PortController::Controls controls{ui_->Button5, ui_->ComboBox1, ui_->ComboBox2, ui_->ComboBox5};
    port_ = std::make_unique<PortController>(ctx_, dialogs_, session_, controls, std::move(hooks));
}

void Tmainform::Button5Click() { port_->OpenOrClose(); }
void Tmainform::ComboBox1Change() { port_->PortChosen(); }
void Tmainform::ComboBox2Change() { port_->BaudChosen(); }
void Tmainform::ComboBox5Change() { port_->CheckChosen(); }
void Tmainform::ComboBox1DropDown() { port_->OfferPorts(); }

void Tmainform::Edit52Exit() {
    // Named by the label beside it: the program's own address field is no register of the driver.
    const int32_t address = page_->WholeNumberIn(ui_->Edit52, ui_->Label4->text());
    ctx_.communication.DeviceAddress = static_cast<uint8_t>(address & 0xFF);
    // Address 0 frees the master 30 ticks after a request: the tick must wake for that.
    session_.WakeTick();
}
