// Choosing, opening, configuring and closing the serial port, and filling the port list.

#include "session/port_controller.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "dialogs.h"
#include "widgets/drop_down_combo_box.h"
#include "session/master_session.h"
#include "messages.h"
#include "port_discovery.h"
#include "link/network_address.h"
#include "link/port_name.h"
#include "session/port_items.h"
#include "windows/tuning_assistant.h"
#include "util/conversions.h"

namespace {
constexpr int32_t kPortTimeout = 600;
constexpr int32_t kNotificationValue = 1;
constexpr int kNoSelection = -1;
constexpr int kPopupMargin = 24;
}  // namespace

PortController::PortController(AppContext& context, Dialogs& dialogs, MasterSession& session,
                               const Controls& controls, Hooks hooks)
    : ctx_(context),
      dialogs_(dialogs),
      session_(session),
      Button5(controls.Button5),
      ComboBox1(controls.ComboBox1),
      ComboBox2(controls.ComboBox2),
      ComboBox5(controls.ComboBox5),
      hooks_(std::move(hooks)) {}

PortController::~PortController() = default;

void PortController::OpenOrClose() {
    // The operator takes over from a watch for a pulled adapter.
    portWatch_->Stop();
    gatewayOutageSaid_ = false;
    if (Connecting()) {
        // Pressed while a gateway is being connected: the attempt is called off.
        GiveUpConnecting();
        Button5->setText(Text(Msg::OpenPortCaption));
        return;
    }
    if (ctx_.usart.PortOpen.load() == 0)
        OpenPort();
    else
        ClosePort();
}

void PortController::OpenPort() {
    const std::string port = ctx_.usart.Port;
    if (RefuseMalformedNetworkPort(port)) return;
    if (veltro9::IsNetworkPort(port)) {
        Button5->setText(Text(Msg::CancelConnectingCaption));
        OpenNetworkPortInBackground(port, [this, port](std::optional<Msg> failure) {
            if (!failure) return FinishOpeningPort(port);
            Button5->setText(Text(Msg::OpenPortCaption));
            SayOpenFailure(port, *failure);
        });
        return;
    }
    if (const std::optional<Msg> failure = RunOpenSteps(port)) return SayOpenFailure(port, *failure);
    FinishOpeningPort(port);
}

void PortController::SayOpenFailure(const std::string& port, Msg failure) {
    if (failure == Msg::PortOpenFailed && veltro9::IsNetworkPort(port))
        SayNetworkOpenFailure(port);
    else
        dialogs_.ShowMessage(Text(failure));
}

void PortController::FinishOpeningPort(const std::string& port) {
    if (veltro9::IsNetworkPort(port)) networkPorts_ = veltro9::WithNetworkPortFirst(networkPorts_, port);
    MarkPortOpen(port);
    hooks_.openedByOperator();
}

std::optional<Msg> PortController::RunOpenSteps(const std::string& port) {
    if (ctx_.library.Open(port) != 0) return Msg::PortOpenFailed;
    return SetUpOpenedPort(port);
}

std::optional<Msg> PortController::SetUpOpenedPort(const std::string& port) {
    auto& usart = ctx_.usart;
    auto& library = ctx_.library;
    struct Step {
        Msg failure;
        std::function<int32_t()> call;
    };
    const Step steps[] = {
        {Msg::PortLineFailed, [&] { return library.SetLine(port, usart.BaudCode, usart.LineMode()); }},
        {Msg::PortTimeoutsFailed, [&] { return library.SetTimeouts(port, kPortTimeout, kPortTimeout); }},
        // A reply left on the line by an earlier program is no answer to our first request.
        {Msg::PortReceiveFailed, [&] { return ctx_.communication.ClearLineAtOpen(port) < 0 ? -1 : 0; }},
        {Msg::PortReceiveFailed,
         [&] { return library.SetReceiveNotification(port, session_.MakeReceiveNotification(port), kNotificationValue); }},
    };
    for (const auto& step : steps) {
        if (step.call() != 0) {
            // Closed again at once, so that the next attempt does not meet a port held open.
            library.Close(port);
            return step.failure;
        }
    }
    return std::nullopt;
}

void PortController::OpenNetworkPortInBackground(const std::string& port,
                                                 std::function<void(std::optional<Msg>)> finished) {
    const unsigned attempt = ++openAttempt_;
    connectingPort_ = port;
    session_.OpenInBackground(port, [this, port, attempt, finished = std::move(finished)](int32_t result) {
        // One given up was closed then; whatever it came to is no longer wanted.
        if (attempt != openAttempt_) return;
        connectingPort_.clear();
        finished(result == 0 ? SetUpOpenedPort(port) : std::optional<Msg>(Msg::PortOpenFailed));
    });
}

void PortController::GiveUpConnecting() {
    if (!Connecting()) return;
    ++openAttempt_;
    // Ends the attempt in the library, or closes what it has just opened.
    ctx_.library.Close(connectingPort_);
    connectingPort_.clear();
}

void PortController::MarkPortOpen(const std::string& port) {
    session_.ResetRoundTrips();
    Button5->setText(Text(Msg::ClosePortCaption));
    ctx_.usart.PortOpen = 1;
    session_.WakeTick();
    // Known now, while the device is there: a pulled adapter can no longer say who it was.
    openedDevice_ = veltro9::IdentifyDevice(port);
    hooks_.connectionOpened();
    // A library that cannot tell a pulled device leaves it to the time-outs.
    ctx_.library.SetLossNotification(port, session_.MakeLossNotification(port));
}

void PortController::ClosePort() {
    hooks_.beforeClose();
    if (ctx_.library.Close(ctx_.usart.Port) != 0) {
        dialogs_.ShowMessage(Text(Msg::PortCloseFailed));
        return;
    }
    Button5->setText(Text(Msg::OpenPortCaption));
    ctx_.usart.PortOpen = 0;
}

void PortController::PortChosen() {
    auto& usart = ctx_.usart;
    portWatch_->Stop();  // another port chosen: the pulled one is no longer awaited
    gatewayOutageSaid_ = false;
    if (Connecting()) {
        GiveUpConnecting();
        Button5->setText(Text(Msg::OpenPortCaption));
    }
    if (usart.PortOpen.load() == 1) {
        hooks_.beforeClose();
        ctx_.library.Close(usart.Port);
        Button5->setText(Text(Msg::OpenPortCaption));
        usart.PortOpen = 0;
    }
    // An item is the port name, a blank and the device's name; a typed name is taken whole, blanks
    // inside it included, since a device path may hold them.
    const int index = ComboBox1->currentIndex();
    if (index >= 0) {
        usart.Port = veltro9::PortNameFromItem(ComboBox1->itemText(index).toStdString());
    } else {
        const std::string typed = ComboBox1->currentText().toStdString();
        usart.Port = std::string(veltro9::TrimBlanks(typed));
    }
    // Show the port name, which leads the item, rather than the end of a long device name.
    if (index >= 0) ComboBox1->lineEdit()->setCursorPosition(0);
    ShowWhetherLineApplies();
}

void PortController::BaudChosen() {
    ctx_.usart.SetBaudFromIndex(ComboBox2->currentIndex());
    ApplyLineToOpenPort();
}

void PortController::CheckChosen() {
    ctx_.usart.SetLineModeFromIndex(ComboBox5->currentIndex());
    ApplyLineToOpenPort();
}

void PortController::ApplyLineToOpenPort() {
    auto& usart = ctx_.usart;
    if (usart.PortOpen.load() != 1) return;
    if (ctx_.library.SetLine(usart.Port, usart.BaudCode, usart.LineMode()) != 0)
        dialogs_.ShowMessage(Text(Msg::PortLineFailed));
}

void PortController::OfferPorts() {
    ComboBox1->clear();
    AddPortItems(*ComboBox1);
    OfferNetworkPorts();
    // The list offers the ports; nothing is chosen until the operator picks one.
    ComboBox1->setCurrentIndex(kNoSelection);
    ComboBox1->setEditText(QString());
    // The list may be wider than the box: device paths and adapter names must be readable.
    ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0) + kPopupMargin);
}

// At start: the first present port, or nothing when none is, rather than a port that is not there.
// The system's list takes milliseconds: it is looked at once the window is up, the field empty till then.
void PortController::ShowFirstPresentPort() {
    ComboBox1->clear();
    ComboBox1->setEditText(QString());
    ctx_.usart.Port.clear();
    lookingForPorts_ = true;
    QTimer::singleShot(0, ComboBox1, [this] {
        lookingForPorts_ = false;
        ShowFirstPortOf(veltro9::DiscoverPortItems());
    });
}

void PortController::ShowFirstPortOf(const QStringList& items) {
    // The operator was quicker: a port listed, typed, chosen or opened meanwhile stays.
    const auto& usart = ctx_.usart;
    if (ComboBox1->count() > 0 || !ComboBox1->currentText().isEmpty() || !usart.Port.empty() ||
        usart.PortOpen.load() == 1 || Connecting())
        return;
    AddPortItems(*ComboBox1, items);
    const bool present = ComboBox1->count() > 0;
    if (present) ctx_.usart.Port = veltro9::PortNameFromItem(ComboBox1->itemText(0).toStdString());
    OfferNetworkPorts();
    ComboBox1->setCurrentIndex(present ? 0 : kNoSelection);
    if (!present) ComboBox1->setEditText(QString());
    ComboBox1->lineEdit()->setCursorPosition(0);
}

void PortController::ShowChosenPortIfNoneWasPicked() {
    if (ComboBox1->currentIndex() >= 0 || !ComboBox1->currentText().isEmpty()) return;
    const QString port = QString::fromStdString(ctx_.usart.Port);
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (veltro9::PortNameFromItem(ComboBox1->itemText(i).toStdString()) == ctx_.usart.Port) {
            ComboBox1->setCurrentIndex(i);
            ComboBox1->lineEdit()->setCursorPosition(0);
            return;
        }
    }
    ComboBox1->setEditText(port);
}
