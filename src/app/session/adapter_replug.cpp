// A USB adapter pulled out while its port is open, and plugged back in.

#include <QPushButton>

#include "dialogs.h"
#include "widgets/drop_down_combo_box.h"
#include "session/guard.h"
#include "session/port_controller.h"
#include "link/network_address.h"

// The library's word that the device has gone, on the UI thread. A port closed or changed by the
// operator in the meantime is none of this.
void PortController::AdapterLost(const std::string& port) {
    auto& usart = ctx_.usart;
    if (usart.PortOpen.load() != 1 || usart.Port != port) return;
    // The device is gone; closing only releases what is left of it, and cannot fail for that.
    ctx_.library.Close(port);
    usart.PortOpen = 0;
    Button5->setText(Text(Msg::OpenPortCaption));
    portWatch_->Start(openedDevice_, [this](const std::string& back) {
        RunGuarded(dialogs_, [this, &back] { AdapterReturned(back); });
    });
    // Said once, not per failing request: the watch goes on without a word. A gateway that takes
    // each new connection and drops it before any reply is still the same outage.
    if (veltro9::IsNetworkPort(port)) {
        if (!gatewayOutageSaid_)
            dialogs_.MessageBox(tr("与网关 %1 的连接已断开，将自动重新连接。").arg(QString::fromStdString(port)),
                                Text(Msg::CaptionTips));
        gatewayOutageSaid_ = true;
    } else
        dialogs_.MessageBox(tr("串口设备已断开，插回后将自动重新打开。"), Text(Msg::CaptionTips));
}

// The same device is back (perhaps under another name): opened with the line settings it had;
// the automatic update goes on by itself once the port is open. A device that cannot be opened
// yet is tried again at the next look.
void PortController::AdapterReturned(const std::string& port) {
    auto& usart = ctx_.usart;
    if (usart.PortOpen.load() == 1) {
        portWatch_->Stop();
        return;
    }
    if (veltro9::IsNetworkPort(port)) {
        // Tried again at a later look only once this attempt has ended.
        if (Connecting()) return;
        OpenNetworkPortInBackground(port, [this, port](std::optional<Msg> failure) {
            if (!failure) ReopenedAt(port);
        });
        return;
    }
    if (RunOpenSteps(port)) return;
    ReopenedAt(port);
}

void PortController::ReopenedAt(const std::string& port) {
    portWatch_->Stop();
    if (ctx_.usart.Port != port) {
        ctx_.usart.Port = port;
        ComboBox1->setEditText(QString::fromStdString(port));
    }
    MarkPortOpen(port);
}
