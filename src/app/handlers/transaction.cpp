// The worker thread's hand-overs to the window, and the request echo.

#include <system_error>

#include "device/response.h"
#include "dialogs.h"
#include "mainform.h"
#include "messages.h"
#include "util/hex_bytes.h"
#include "modbus/transaction.h"

bool Tmainform::StartWorker() {
    veltro9::WorkerHooks hooks;
    hooks.AutomaticStatusRead = [this] { handoff_.RunAndWait([this] { AutomaticStatusRead(); }); };
    hooks.ReportTimeout = [this](bool automatic) {
        handoff_.RunAndWait([this, automatic] { ReportTimeout(automatic); });
    };
    hooks.ProcessResponse = [this] {
        handoff_.RunAndWait([this] { ProcessResponse(); });
    };
    hooks.TimeoutTaken = [traffic = traffic_] { traffic->RecordTimeout(); };
    try {
        worker_.Start(ctx_.sysTimer, ctx_.communication, ctx_.usart, std::move(hooks));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Tmainform::StopWorker() {
    announcer_->Disconnect();
    traffic_->Disconnect();
    lossRelay_->Disconnect();
    handoff_.RequestStop();
    worker_.Stop();
}

void Tmainform::AutomaticStatusRead() {
    if (!CheckBox1->isChecked() || curvesReading_) return;
    SendLiveStatusRead();
}

void Tmainform::ReadLiveStatusForCurves() { SendLiveStatusRead(); }

void Tmainform::SendLiveStatusRead() {
    std::vector<uint8_t> sent;
    const veltro9::RegisterBlock block = veltro9::blocks::kLiveStatus;
    if (ctx_.communication.SendReadIfFree(block.start, block.count, veltro9::COMMUNICATION::RequestKind::Automatic,
                                          &sent) == veltro9::COMMUNICATION::Gate::Free)
        ShowSent(sent);
}

void Tmainform::ReportTimeout(bool automatic) {
    if (automatic)
        ShowWording(Label47, kMessagesContext, MessageSource(Msg::CommInterrupted));
    else if (writeAll_ && writeAll_->awaiting)
        StopWriteAll(Msg::StopTimeout);  // its report names the time-out
    else
        Warn(Msg::CommTimeout);
}

void Tmainform::ProcessResponse() {
    auto& communication = ctx_.communication;
    const int32_t length = communication.FrameLength.load();
    if (length <= 0) return;
    const uint8_t* frame = communication.Frame.data();
    const veltro9::ReplyKind kind = veltro9::ClassifyReply(frame, static_cast<size_t>(length));
    // A write-all waiting for this frame reports a failure itself, with what it had written.
    const bool writeAllWaits = writeAll_ && writeAll_->awaiting;
    switch (kind) {
        case veltro9::ReplyKind::CrcError:
            if (!writeAllWaits) Warn(Msg::CrcError);
            communication.FrameLength = 0;
            ReplyHandled(kind, communication.FrameStart);
            return;
        case veltro9::ReplyKind::ReadReply: {
            display_.StartReply();
            const size_t stored = veltro9::StoreReadReply(
                frame, static_cast<size_t>(length), communication.FrameStart, communication.FrameCount,
                ctx_.registerImage, [this](uint32_t address) { DecodeRegister(address); });
            const veltro9::RegisterBlock live = veltro9::blocks::kLiveStatus;
            if (communication.FrameStart == live.start && stored >= live.count) emit LiveStatusShown();
            break;
        }
        case veltro9::ReplyKind::WriteAck:
            break;
        case veltro9::ReplyKind::DeviceError:
            if (!writeAllWaits) Warn(Msg::DeviceReplyError);
            break;
    }
    ShowHex(Edit2, frame, static_cast<size_t>(length));
    communication.FrameLength = 0;
    ReplyHandled(kind, communication.FrameStart);
}

// An acknowledged write of a block puts on the driver what a file had put on its page.
void Tmainform::ReplyHandled(veltro9::ReplyKind kind, uint32_t start) {
    if (kind == veltro9::ReplyKind::WriteAck)
        for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites)
            if (block.start == start) SetHoldsFileValues(block, false);
    WriteAllReplied(kind, start);
    AdvanceWriteAll();
}

// An operator's request: a closed port is reported. A background read outstanding (the automatic
// update, the curves, a page entry) ends within its time-out: the request waits for it and
// `sendLater` runs once it has ended; meanwhile the master is occupied for every other request,
// so further clicks are dropped and background reads give way. Another operator's request
// outstanding or an open write window drops the click without a word.
bool Tmainform::RequestMayLeave(veltro9::COMMUNICATION::Gate gate, std::function<void()> sendLater) {
    using Gate = veltro9::COMMUNICATION::Gate;
    if (gate == Gate::PortClosed) Warn(Msg::PortNotOpen);
    if (gate == Gate::Background) {
        ctx_.communication.HoldForWaitingRequest();
        waitingRequest_ = std::move(sendLater);
        WakeTick();
    }
    return gate == Gate::Free;
}

// Run by the tick: the waiting request leaves once the background read has ended; a port closed
// meanwhile takes it away with the rest of the link.
void Tmainform::SendWaitingRequest() {
    if (!waitingRequest_) return;
    const auto gate = ctx_.communication.EndWaitUnlessBackground();
    if (gate == veltro9::COMMUNICATION::Gate::Background) return;
    const std::function<void()> send = std::move(waitingRequest_);
    waitingRequest_ = nullptr;
    if (gate != veltro9::COMMUNICATION::Gate::PortClosed) send();
}

void Tmainform::ShowSent(const std::vector<uint8_t>& frame) {
    if (!frame.empty()) ShowHex(Edit1, frame.data(), frame.size());
}

// A frame is read from its first byte: the field shows its start, not its end.
void Tmainform::ShowHex(QLineEdit* field, const uint8_t* bytes, size_t length) {
    const QString text = QString::fromStdString(veltro9::FormatHexBytes(bytes, static_cast<uint16_t>(length)));
    // The same request every second would repaint the field for nothing.
    if (text == field->text()) return;
    field->setText(text);
    field->setCursorPosition(0);
}

QString Tmainform::Text(Msg id) const { return MessageText(id); }

void Tmainform::Warn(Msg id) { dialogs_.MessageBox(Text(id), Text(Msg::CaptionWarning)); }
