// A motor is never left turning by accident: closing the window or a stop signal with the motor
// turning stops it first (the window asks, a signal does not); the driver's link-loss stop before
// the first start and kept alive after it; the journal of what the window left changed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "dialogs.h"
#include "windows/mainform.h"
#include "messages.h"
#include "modbus/transaction.h"
#include "paraset.h"
#include "link/network_address.h"
#include "ui_mainform.h"

#include <chrono>
#include <utility>

namespace {
// Beyond the stop's own time-out: a write's window it may wait for first, and the hand-over.
constexpr int kStopWaitSlackMs = 1000;
constexpr int kStopPollMs = 5;
enum CloseChoice { kStop, kLeaveRunning, kCancel };
}  // namespace

// Until the request waiting has gone out and its reply is handled (or it timed out), at most its
// time-out beyond a write's window.
void Tmainform::AwaitWaitingRequest() {
    const int timeoutMs = ctx_.communication.TimeoutTicks.load() * MasterSession::kTickMs;
    QDeadlineTimer deadline(timeoutMs + kStopWaitSlackMs);
    const auto done = [this] {
        const auto& communication = ctx_.communication;
        return !session_.OperatorRequestWaiting() && communication.Busy.load() == 0 && !session_.ReplyOnTheWay();
    };
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kStopPollMs);
        QThread::msleep(1);
    }
}

void Tmainform::StopAndWaitForAcknowledgement() {
    SendStop();
    AwaitWaitingRequest();
}

// Closing with the motor turning asks first; a close already decided (a signal) does not ask.
bool Tmainform::MayCloseWithMotor() {
    if (destroyed_ || motorDecided_ || !MotorMayTurn()) return true;
    const QStringList buttons{Text(Msg::StopButton), Text(Msg::LeaveRunningButton), Text(Msg::CancelButton)};
    const int choice = dialogs_.Choose(Text(Msg::MotorTurnsOnClose), Text(Msg::CaptionWarning), buttons, kStop, kCancel);
    if (choice == kCancel) return false;
    motorDecided_ = true;
    if (choice == kStop) StopAndWaitForAcknowledgement();
    return true;
}

void Tmainform::StopMotorBeforeExit() {
    if (destroyed_ || motorDecided_) return;
    motorDecided_ = true;
    if (MotorMayTurn()) StopAndWaitForAcknowledgement();
}

// ---- The driver's link-loss stop (R80) ---------------------------------------------------------
// Before the motor first turns in a connection the window knows R80 (it reads it when it has not);
// when it is 0 it says so once and offers 1 s for this connection, put back when the port closes
// normally. A journal beside paraset.ini holds the driver's own value meanwhile, so that a killed
// window can be recovered from.

namespace {
constexpr uint16_t kCommStopTimeRegister = 80;
constexpr uint16_t kOfferedSeconds = 1;
enum GuardChoice { kSetGuard, kNotNow, kNeverAsk };
// A keep-alive read leaves this much before half of R80 has passed without a request.
constexpr int kKeepAliveLeadMs = 150;
}  // namespace

// True when the start may go out now; otherwise it goes out by itself once R80 is known (and set).
bool Tmainform::LinkGuardSettled() {
    if (ctx_.usart.PortOpen.load() != 1 || linkGuard_.asked) return true;
    if (!linkGuard_.known) {
        ReadLinkGuardThenStart();
        return false;
    }
    linkGuard_.asked = true;
    if (ctx_.registerImage.Get(kCommStopTimeRegister) != 0 || linkGuardNeverAsk_ != 0) return true;
    const QStringList buttons{Text(Msg::LinkGuardSetButton), Text(Msg::LinkGuardNotNowButton),
                              Text(Msg::LinkGuardNeverButton)};
    // Enter starts as asked, without it: the offer is the operator's to take.
    const int choice = dialogs_.Choose(Text(Msg::LinkGuardOff), Text(Msg::CaptionWarning), buttons, kNotNow, kNotNow);
    if (choice == kNeverAsk) linkGuardNeverAsk_ = 1;
    if (choice != kSetGuard) return true;
    SetLinkGuardThenStart();
    return false;
}

void Tmainform::ReadLinkGuardThenStart() {
    const auto read = [this] {
        if (ctx_.communication.SendReadIfFree(kCommStopTimeRegister, 1, veltro9::COMMUNICATION::RequestKind::Operator,
                                              nullptr) == veltro9::COMMUNICATION::Gate::Free)
            startAfterGuard_ = true;
    };
    if (RequestMayLeave(ctx_.communication.Check(), read)) read();
}

void Tmainform::SetLinkGuardThenStart() {
    const uint16_t own = ctx_.registerImage.Get(kCommStopTimeRegister);
    const veltro9::JournalEntry entry{ctx_.usart.Port, ctx_.communication.DeviceAddress.load(), "link-loss stop",
                                      veltro9::JournalTimeStampNow(), {{kCommStopTimeRegister, {own}}}};
    if (const std::string error = journal_.Begin(entry); !error.empty())
        dialogs_.MessageBox(QString::fromStdString(error), Text(Msg::CaptionWarning));
    linkGuard_.putBack = own;
    const auto write = [this] {
        ctx_.registerImage.Set(kCommStopTimeRegister, kOfferedSeconds);
        std::vector<uint8_t> sent;
        if (ctx_.communication.SendWriteRegisterIfFree(kCommStopTimeRegister, &sent) != veltro9::COMMUNICATION::Gate::Free)
            return;
        ShowSent(sent);
        // The start follows once the write is answered.
        session_.WaitForFreeMaster([this] { RunHandler(&Tmainform::Button1Click); });
    };
    session_.WaitForFreeMaster(write);
}

void Tmainform::LinkGuardReplied(veltro9::ReplyKind kind, uint32_t start) {
    // Every read of the window that holds R80 starts there (its own, the RS-485 block, the
    // communication page).
    const bool holdsGuard = start == kCommStopTimeRegister;
    if (!holdsGuard || ctx_.usart.PortOpen.load() != 1) return;
    // A write's acknowledgement (the put-back's, handed over late) says nothing of the read.
    if (kind == veltro9::ReplyKind::WriteAck) return;
    if (kind != veltro9::ReplyKind::ReadReply) {
        startAfterGuard_ = false;  // refused or spoilt: the operator presses again
        return;
    }
    linkGuard_.known = true;
    if (!std::exchange(startAfterGuard_, false)) return;
    RunHandler(&Tmainform::Button1Click);
}

void Tmainform::LinkGuardConnectionOpened() {
    linkGuard_.known = false;
    linkGuard_.asked = false;
    startAfterGuard_ = false;
}

// Written back, and its acknowledgement awaited, while the port is still open.
void Tmainform::PutBackLinkGuard() {
    if (!linkGuard_.putBack || ctx_.usart.PortOpen.load() != 1) return;
    const uint16_t own = *linkGuard_.putBack;
    linkGuard_.putBack.reset();
    session_.WaitForFreeMaster([this, own] {
        ctx_.registerImage.Set(kCommStopTimeRegister, own);
        std::vector<uint8_t> sent;
        if (ctx_.communication.SendWriteRegisterIfFree(kCommStopTimeRegister, &sent) == veltro9::COMMUNICATION::Gate::Free)
            ShowSent(sent);
    });
    AwaitWaitingRequest();
    journal_.End();
}

// While the motor turns with the guard set, a quiet live-status read keeps the link alive when
// nothing else has gone out for almost half of R80.
void Tmainform::KeepLinkAlive() {
    const uint16_t seconds = ctx_.registerImage.Get(kCommStopTimeRegister);
    if (seconds == 0 || !MotorMayTurn() || destroyed_) return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const auto silent = now - std::chrono::microseconds(ctx_.communication.SentAtMicros.load());
    if (silent >= std::chrono::milliseconds(seconds * 500 - kKeepAliveLeadMs)) session_.ReadLiveStatusForCurves();
}

// ---- The journal of an operation -------------------------------------------------------------------
// A write-all or the tuning assistant's work journals the driver's own words before it changes
// them. R80 is journaled as the driver's own when the window has set the link-loss stop for this
// connection; when the operation ends the journal holds that alone again.

void Tmainform::BeginOperationJournal(const char* operation, std::vector<veltro9::RegisterRun> runs) {
    for (veltro9::RegisterRun& run : runs)
        for (size_t i = 0; i < run.words.size(); ++i)
            if (run.first + i == kCommStopTimeRegister && linkGuard_.putBack) run.words[i] = *linkGuard_.putBack;
    const veltro9::JournalEntry entry{ctx_.usart.Port, ctx_.communication.DeviceAddress.load(), operation,
                                      veltro9::JournalTimeStampNow(), std::move(runs)};
    if (const std::string error = journal_.Begin(entry); !error.empty())
        dialogs_.MessageBox(QString::fromStdString(error), Text(Msg::CaptionWarning));
}

void Tmainform::EndOperationJournal() {
    if (!linkGuard_.putBack) {
        journal_.End();
        return;
    }
    journal_.Begin({ctx_.usart.Port, ctx_.communication.DeviceAddress.load(), "link-loss stop",
                    veltro9::JournalTimeStampNow(), {{kCommStopTimeRegister, {*linkGuard_.putBack}}}});
}

// ---- A journal left behind -------------------------------------------------------------------------
// Found at start (the window was killed, the machine lost power): the operator is told what was
// left changed on which driver and may have the words put back at once; they are read back, and
// the journal goes only once the driver holds them all.

namespace {
enum JournalChoice { kPutBack, kLater };
}  // namespace

// Looked for beside both places paraset.ini may be in: the settings may have moved since.
void Tmainform::OfferJournalLeftBehind() {
    for (const std::string& settings : {ctx_.paraset.besideExecutable, ctx_.paraset.userConfig}) {
        if (settings.empty()) continue;
        veltro9::ChangeJournal found(veltro9::JournalBeside(settings));
        const veltro9::PendingJournal pending = found.Pending();
        if (!pending.error.empty())
            return dialogs_.MessageBox(QString::fromStdString(pending.error), Text(Msg::CaptionWarning));
        if (pending.entry) return OfferToPutBack(found, *pending.entry);
    }
}

void Tmainform::OfferToPutBack(veltro9::ChangeJournal& found, const veltro9::JournalEntry& entry) {
    const QStringList buttons{Text(Msg::JournalPutBackButton), Text(Msg::JournalKeepButton)};
    const QString what = QString::fromStdString(veltro9::DescribeJournal(entry));
    if (dialogs_.Choose(Text(Msg::JournalPending).arg(what), Text(Msg::CaptionWarning), buttons, kPutBack, kLater) !=
        kPutBack)
        return;
    const std::string failure = PutBackJournal(entry);
    if (failure.empty()) {
        found.Discard();
        return dialogs_.MessageBox(Text(Msg::JournalPutBack), Text(Msg::CaptionTips));
    }
    dialogs_.MessageBox(Text(Msg::JournalNotPutBack).arg(QString::fromStdString(failure)), Text(Msg::CaptionWarning));
}

// "" when every word is back and read back; else what went wrong.
std::string Tmainform::PutBackJournal(const veltro9::JournalEntry& entry) {
    auto& communication = ctx_.communication;
    if (ctx_.usart.PortOpen.load() != 1) {
        ui_->ComboBox1->setEditText(QString::fromStdString(entry.port));
        ctx_.usart.Port = entry.port;
        if (veltro9::IsNetworkPort(entry.port)) return "open " + entry.port + " first";
        port_->OpenPort();
        if (ctx_.usart.PortOpen.load() != 1) return entry.port + " cannot be opened";
    }
    ui_->Edit52->setText(QString::number(entry.slave));
    communication.DeviceAddress = static_cast<uint8_t>(entry.slave);
    for (const veltro9::RegisterRun& run : entry.runs) {
        const auto count = static_cast<uint16_t>(run.words.size());
        session_.WaitForFreeMaster([this, &run, count] {
            for (size_t i = 0; i < run.words.size(); ++i) ctx_.registerImage.Set(run.first + i, run.words[i]);
            std::vector<uint8_t> sent;
            if (ctx_.communication.SendWriteRegistersIfFree(run.first, count, &sent) == veltro9::COMMUNICATION::Gate::Free)
                ShowSent(sent);
        });
        AwaitWaitingRequest();
        for (size_t i = 0; i < run.words.size(); ++i) ctx_.registerImage.Set(run.first + i, uint16_t(~run.words[i]));
        session_.WaitForFreeMaster([this, &run, count] {
            ctx_.communication.SendReadIfFree(run.first, count, veltro9::COMMUNICATION::RequestKind::Operator, nullptr);
        });
        AwaitWaitingRequest();
        for (size_t i = 0; i < run.words.size(); ++i)
            if (ctx_.registerImage.Get(run.first + i) != run.words[i])
                return "R" + std::to_string(run.first + i) + " does not read back";
    }
    return "";
}
