// The link settings: the port and its line are the port controller's; the device address is the
// window's own.

#include <QLineEdit>

#include "mainform.h"
#include "tuning_assistant.h"

void Tmainform::MakePortController() {
    PortController::Hooks hooks;
    hooks.beforeClose = [this] {
        if (tuning_ != nullptr) tuning_->StopBeforePortCloses();
        PutBackLinkGuard();
    };
    hooks.connectionOpened = [this] { LinkGuardConnectionOpened(); };
    hooks.openedByOperator = [this] {
        if (CheckBox3->isChecked()) ReadActivePageAfterOpen();
    };
    port_ = std::make_unique<PortController>(ctx_, dialogs_, session_,
                                             PortController::Controls{Button5, ComboBox1, ComboBox2, ComboBox5},
                                             std::move(hooks));
}

void Tmainform::Button5Click() { port_->OpenOrClose(); }
void Tmainform::ComboBox1Change() { port_->PortChosen(); }
void Tmainform::ComboBox2Change() { port_->BaudChosen(); }
void Tmainform::ComboBox5Change() { port_->CheckChosen(); }
void Tmainform::ComboBox1DropDown() { port_->OfferPorts(); }

void Tmainform::Edit52Exit() {
    // Named by the label beside it: the program's own address field is no register of the driver.
    const int32_t address = page_->WholeNumberIn(Edit52, Label4->text());
    ctx_.communication.DeviceAddress = static_cast<uint8_t>(address & 0xFF);
    // Address 0 frees the master 30 ticks after a request: the tick must wake for that.
    session_.WakeTick();
}
