#pragma once
// The port of the main window: choosing, opening, configuring and closing it, a network port
// opened in the background, the watch for a pulled adapter, and the state of the connection. The
// window gives it the four link controls and is told, through the hooks, what it must do around
// an open and a close.

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_context.h"
#include "messages.h"
#include "port_discovery.h"
#include "session/port_watch.h"

class Dialogs;
class DropDownComboBox;
class MasterSession;
class QPushButton;

class PortController {
    // Its texts are the main window's own and stay in the window's translation context.
    Q_DECLARE_TR_FUNCTIONS(Tmainform)
public:
    struct Controls {
        QPushButton* Button5;        // "打开串口" / "关闭串口" / "取消连接"
        DropDownComboBox* ComboBox1;  // the port
        DropDownComboBox* ComboBox2;  // the baud rate
        DropDownComboBox* ComboBox5;  // the check and stop bits
    };
    struct Hooks {
        // The port is about to close while the driver is still reachable: what the window set
        // on it for this connection goes back first.
        std::function<void()> beforeClose;
        // A connection opened (by the operator or by a re-plug): what the window knew of the
        // driver belongs to the last one.
        std::function<void()> connectionOpened;
        // The operator's own open has finished.
        std::function<void()> openedByOperator;
    };

    PortController(AppContext& context, Dialogs& dialogs, MasterSession& session, const Controls& controls,
                   Hooks hooks);
    ~PortController();
    PortController(const PortController&) = delete;
    PortController& operator=(const PortController&) = delete;

    // The operator's link controls
    void OpenOrClose();  // Button5
    void PortChosen();   // ComboBox1's change
    void BaudChosen();   // ComboBox2's change
    void CheckChosen();  // ComboBox5's change
    void OfferPorts();   // ComboBox1's list opening
    // At start: the field empty, then the first present port once the ports are found.
    void ShowFirstPresentPort();
    // The ports are still being looked for at start: the port field is filled when they are found.
    bool LookingForPorts() const { return lookingForPorts_; }
    // The driver answered: a later loss of a gateway is another outage, said again.
    void ReplyCame() { gatewayOutageSaid_ = false; }
    // The list left without a pick (Escape, a click outside) shows the port in use again.
    void ShowChosenPortIfNoneWasPicked();

    void OpenPort();
    void GiveUpConnecting();
    bool Connecting() const { return !connectingPort_.empty(); }
    // A pulled adapter: said once, the port closed, and the same device reopened when it is back.
    void AdapterLost(const std::string& port);
    void ShowWhetherLineApplies();

    // The network ports opened before, the latest first; kept in paraset.ini.
    const std::vector<std::string>& NetworkPorts() const { return networkPorts_; }
    void SetNetworkPorts(std::vector<std::string> ports) { networkPorts_ = std::move(ports); }
    // The watch for a pulled adapter; tests script what it finds.
    PortWatch& AdapterWatch() { return *portWatch_; }

private:
    // Opens and sets up the port; on a failed step closes it again and gives the step's message.
    std::optional<Msg> RunOpenSteps(const std::string& port);
    std::optional<Msg> SetUpOpenedPort(const std::string& port);
    // A network port opens in the background: a gateway slow to accept, or a name slow to look
    // up, must not hold the window. `finished` gets what the open steps gave, unless the attempt
    // was given up first (the operator closed, chose another port, or the window went).
    void OpenNetworkPortInBackground(const std::string& port, std::function<void(std::optional<Msg>)> finished);
    void FinishOpeningPort(const std::string& port);
    void SayOpenFailure(const std::string& port, Msg failure);
    void MarkPortOpen(const std::string& port);
    void ClosePort();
    // The network ports (network_port.cpp): a malformed address or a gateway that cannot be
    // reached is said by its host and port; baud rate and parity are said not to apply.
    bool RefuseMalformedNetworkPort(const std::string& port);
    void SayNetworkOpenFailure(const std::string& port);
    void OfferNetworkPorts();
    void AdapterReturned(const std::string& port);
    void ReopenedAt(const std::string& port);
    void ApplyLineToOpenPort();
    void ShowFirstPortOf(const QStringList& items);
    static QString Text(Msg id) { return MessageText(id); }

    AppContext& ctx_;
    Dialogs& dialogs_;
    MasterSession& session_;
    QPushButton* const Button5;
    DropDownComboBox* const ComboBox1;
    DropDownComboBox* const ComboBox2;
    DropDownComboBox* const ComboBox5;
    const Hooks hooks_;
    std::unique_ptr<PortWatch> portWatch_ = std::make_unique<PortWatch>();
    veltro9::DeviceIdentity openedDevice_;
    std::vector<std::string> networkPorts_;  // opened before, the latest first
    std::string connectingPort_;  // a network port being opened in the background
    unsigned openAttempt_ = 0;    // counts attempts, so that one given up is known when it ends
    bool lookingForPorts_ = false;  // at start, until the present ports are shown
    bool gatewayOutageSaid_ = false;  // a lost gateway was said; a reply or the operator's hand ends it
};
