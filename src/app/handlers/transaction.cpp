// What the session hands to the window (a reply, a time-out, an acknowledged write), and the
// request echo.

#include "device/response.h"
#include "dialogs.h"
#include "windows/mainform.h"
#include "messages.h"
#include "ui_mainform.h"
#include "util/hex_bytes.h"

void Tmainform::ReportTimeout(bool automatic) {
    if (automatic)
        ShowWording(ui_->Label47, kMessagesContext, MessageSource(Msg::CommInterrupted));
    else if (WriteAllAwaits() && writeAll_->probe)
        AddressProbeTried(false), AdvanceWriteAll();  // nothing at the new address this time
    else if (WriteAllAwaits())
        StopWriteAll(Msg::StopTimeout);  // its report names the time-out
    else
        Warn(Msg::CommTimeout);
    if (!automatic) startAfterGuard_ = false;  // the start waited for a read that got no answer
}

void Tmainform::ProcessResponse() {
    const veltro9::ReplyFrame* reply = session_.Reply();
    if (!reply || reply->bytes.empty()) return;
    const uint8_t* frame = reply->bytes.data();
    const size_t length = reply->bytes.size();
    const uint32_t start = reply->start;
    const veltro9::ReplyKind kind = veltro9::ClassifyReply(frame, length, reply->count);
    // A write-all waiting for this frame reports a failure itself, with what it had written.
    const bool writeAllWaits = WriteAllAwaits();
    switch (kind) {
        case veltro9::ReplyKind::CrcError:
        case veltro9::ReplyKind::WrongLength:
            if (!writeAllWaits) Warn(kind == veltro9::ReplyKind::CrcError ? Msg::CrcError : Msg::ReplyLengthError);
            session_.ReplyTaken();
            ReplyHandled(kind, start);
            return;
        case veltro9::ReplyKind::ReadReply: {
            // The write-all's read of the driver's own words is for its journal: the pages keep
            // what is going to be written.
            if (AwaitsReadOfOwnWords()) {
                session_.StoreReadReply([](uint32_t) {});
                break;
            }
            page_->StartReply();
            session_.StoreReadReply([this](uint32_t address) { DecodeRegister(address); });
            break;
        }
        case veltro9::ReplyKind::WriteAck:
            break;
        case veltro9::ReplyKind::DeviceError:
            if (!writeAllWaits) Warn(Msg::DeviceReplyError);
            break;
    }
    ShowHex(ui_->Edit2, frame, length);
    // Before the next step of a write-all or a read sends the next request: its reply must find
    // the way free, or it would be left alone with its request already ended.
    session_.ReplyTaken();
    ReplyHandled(kind, start);
}

// An acknowledged write of a block puts on the driver what a file had put on its page.
void Tmainform::ReplyHandled(veltro9::ReplyKind kind, uint32_t start) {
    port_->ReplyCame();  // the driver answers again: a later loss of a gateway is another outage
    if (kind == veltro9::ReplyKind::WriteAck)
        for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites)
            if (block.start == start) SetHoldsFileValues(block, false);
    LinkGuardReplied(kind, start);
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
    if (gate == Gate::Background) session_.WaitForBackgroundRead(std::move(sendLater));
    return gate == Gate::Free;
}

void Tmainform::ShowSent(const std::vector<uint8_t>& frame) {
    if (!frame.empty()) ShowHex(ui_->Edit1, frame.data(), frame.size());
}

// A frame is read from its first byte: the field shows its start, not its end.
void Tmainform::ShowHex(QLineEdit* field, const uint8_t* bytes, size_t length) {
    const QString text = QString::fromStdString(veltro9::FormatHexBytes(bytes, static_cast<uint16_t>(length)));
    // The same request every second would repaint the field for nothing.
    if (text == field->text()) return;
    field->setText(text);
    field->setCursorPosition(0);
}

// Shown later: the receiving side does not wait for the operator.
void Tmainform::AnnounceWriteAcknowledged() {
    dialogs_.MessageBox(Text(Msg::WriteSucceeded), Text(Msg::CaptionTips));
}

QString Tmainform::Text(Msg id) const { return MessageText(id); }

void Tmainform::Warn(Msg id) { dialogs_.MessageBox(Text(id), Text(Msg::CaptionWarning)); }
