// A driver reached through a network gateway: its address typed into the port box, kept and
// offered again, and what the window says about it.

#include <QCoreApplication>

#include "dialogs.h"
#include "widgets/drop_down_combo_box.h"
#include "session/port_controller.h"
#include "link/network_address.h"

namespace {

// Where a network port's text leads, "127.0.0.1:4001"; empty for a malformed one.
QString HostAndPort(const std::string& port) {
    const veltro9::NetworkAddressParse parse = veltro9::ParseNetworkAddress(port);
    return parse.address ? QString::fromStdString(parse.address->HostAndPort()) : QString();
}

}  // namespace

bool PortController::RefuseMalformedNetworkPort(const std::string& port) {
    if (!veltro9::IsNetworkPort(port)) return false;
    const veltro9::NetworkAddressParse parse = veltro9::ParseNetworkAddress(port);
    if (parse.address) return false;
    const QString why = QCoreApplication::translate("NetworkPort", veltro9::AddressProblemText(parse.problem));
    dialogs_.ShowMessage(tr("网络端口 %1 的地址有误：%2。格式：rtu+tcp://主机:端口 或 tcp://主机:端口/单元号")
                             .arg(QString::fromStdString(port), why));
    return true;
}

void PortController::SayNetworkOpenFailure(const std::string& port) {
    dialogs_.ShowMessage(tr("无法连接网关 %1（%2）：%3")
                             .arg(HostAndPort(port), QString::fromStdString(port),
                                  QString::fromStdString(ctx_.library.OpenError(port))));
}

// The boxes keep their values (the gateway's serial side is set to the driver's own settings);
// their tooltips say that they do not apply to the chosen port.
void PortController::ShowWhetherLineApplies() {
    const bool network = veltro9::IsNetworkPort(ctx_.usart.Port);
    const QString note =
        network ? tr("网络端口不使用此设置：波特率和校验由网关的串口设定，须与驱动器自身的设置一致。") : QString();
    ComboBox2->setToolTip(note);
    ComboBox5->setToolTip(note);
}

// After the present ports: the gateways used before, the latest first.
void PortController::OfferNetworkPorts() {
    for (const std::string& port : networkPorts_) ComboBox1->addItem(QString::fromStdString(port));
}
