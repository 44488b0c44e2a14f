// "写入全部参数": the four parameter pages encoded as their set buttons would, written block after
// block, read back, and one report of what the driver holds. The steps wait in the write-all's
// line queue: each leaves only when the master is free (a write's acknowledgement window
// included) and ends with its reply; the tick and the replies pump the queue, so the window never
// waits. A time-out, an error reply or a closed
// port stops it and says which blocks were written.

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "device/encodings.h"
#include "dialogs.h"
#include "windows/mainform.h"
#include "messages.h"
#include "windows/page_names.h"
#include "ui_mainform.h"

namespace blocks = veltro9::blocks;
using Gate = veltro9::COMMUNICATION::Gate;

namespace {

constexpr uint16_t kHighestAddress = 247;

// The driver's own address, line settings, CAN mode and node id, read before anything is written.
constexpr veltro9::RegisterBlock kOwnLink{veltro9::kDeviceAddressRegister, 5};

// The link keys a file may change, each worded for the question.
struct LinkChange {
    uint16_t address;
    Msg text;  // %1 the driver's value, %2 the file's
};
constexpr LinkChange kLinkChanges[] = {
    {veltro9::kDeviceAddressRegister, Msg::LinkChangeAddress},
    {veltro9::kLineBaudRegister, Msg::LinkChangeBaud},
    {veltro9::kLineCheckRegister, Msg::LinkChangeCheck},
    {veltro9::kCanIdRegister, Msg::LinkChangeCanId},
};

// A list item by its text in the window's language, any other value as its number.
QString LinkValueText(uint16_t address, uint16_t value) {
    const veltro9::RegisterRow* row = veltro9::FindRegister(address);
    if (row && value < row->items.count) return QCoreApplication::translate("Fields", row->items.texts[value]);
    return QString::number(value);
}

}  // namespace

// Every page is encoded before anything is sent: a field that does not convert stops the command
// with its error and nothing reaches the driver.
void Tmainform::N7Click() {
    if (writeAll_) return;
    if (!RequestMayLeave(ctx_.communication.Check(), [this] { N7Click(); })) return;
    if (ctx_.communication.DeviceAddress.load() == 0) return Warn(Msg::WriteAllBroadcast);
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites)
        for (const veltro9::RegisterRow* field : veltro9::WriteOrder(block)) page_->EncodeField(*field);
    WriteAllRun run;
    run.wanted = ctx_.registerImage;
    run.ownAddress = ctx_.communication.DeviceAddress.load();
    writeAll_ = std::move(run);
    writeAllLine_.Clear();
    QueueWriteAllStep({false, kOwnLink});  // the rest is planned once its reply is decided on
    session_.MuteWriteAcknowledgements(true);
    AdvanceWriteAll();
}

void Tmainform::PlanWriteAllSteps() {
    WriteAllRun& run = *writeAll_;
    // The driver's own words first, into the journal before anything is written: a window killed
    // half way leaves what puts them back.
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites) run.steps.push_back({false, block, true});
    // The other blocks are written and read back before the driver's line settings, which may
    // move it out of reach; those are read back only when they keep it where the link is.
    for (const veltro9::RegisterBlock& block : {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kCan})
        run.steps.push_back({true, block});
    for (const veltro9::RegisterBlock& block : {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kCan})
        run.steps.push_back({false, block});
    run.steps.push_back({true, blocks::kRs485});
    if (!LineMovedBy(run.wanted)) run.steps.push_back({false, blocks::kRs485});
    bool journalQueued = false;
    for (const WriteAllStep& step : run.steps) {
        // The words just read go into the journal before the first write leaves.
        if (step.write && !std::exchange(journalQueued, true))
            writeAllLine_.Push(veltro9::LineQueue::Check([this] {
                JournalWriteAll();
                return true;
            }));
        QueueWriteAllStep(step);
    }
}

// A step sent once the gate lets it, over with the reply that answers it.
void Tmainform::QueueWriteAllStep(const WriteAllStep& step) {
    writeAllLine_.Push(veltro9::LineQueue::SendAndAwait([this, step] { return SendWriteAllStep(step); }));
}

bool Tmainform::WriteAllAwaits() const { return writeAll_ && writeAllLine_.Awaiting(); }

// The driver answers at the address and line settings its RS-485 block names.
bool Tmainform::LineMovedBy(const veltro9::RegisterImage& wanted) const {
    return wanted.Get(veltro9::kDeviceAddressRegister) != ctx_.communication.DeviceAddress.load() ||
           wanted.Get(veltro9::kLineBaudRegister) != static_cast<uint16_t>(ui_->ComboBox2->currentIndex()) ||
           wanted.Get(veltro9::kLineCheckRegister) != static_cast<uint16_t>(ui_->ComboBox5->currentIndex());
}

void Tmainform::AdvanceWriteAll() {
    if (!writeAll_) return;
    if (ctx_.usart.PortOpen.load() != 1) return StopWriteAll(Msg::StopPortClosed);
    if (writeAllLine_.Pump() == veltro9::LineQueue::State::Empty) FinishWriteAll();
}

// False while the gate keeps it back: the tick or the next reply tries again.
bool Tmainform::SendWriteAllStep(const WriteAllStep& step) {
    WriteAllRun& run = *writeAll_;
    std::vector<uint8_t> sent;
    Gate gate = Gate::Occupied;
    if (step.write) {
        gate = ctx_.communication.BeginParameterWrite();
        if (gate == Gate::Free) {
            // The read-backs in between must not change what is sent.
            for (uint32_t address = step.block.start; address < uint32_t(step.block.start) + step.block.count; ++address)
                ctx_.registerImage.Set(address, run.wanted.Get(address));
            sent = ctx_.communication.SendWriteRegisters(step.block.start, step.block.count);
        }
    } else {
        gate = ctx_.communication.SendReadIfFree(step.block.start, step.block.count,
                                                 veltro9::COMMUNICATION::RequestKind::Operator, &sent);
    }
    if (gate == Gate::PortClosed) {
        StopWriteAll(Msg::StopPortClosed);
        return true;
    }
    if (gate != Gate::Free) return false;
    ShowSent(sent);
    run.out = step;
    return true;
}

// A frame that answers the step sent last ends it; an error reply or a spoilt frame stops the run.
void Tmainform::WriteAllReplied(veltro9::ReplyKind kind, uint32_t start) {
    if (!WriteAllAwaits()) return;
    WriteAllRun& run = *writeAll_;
    if (run.probe) return AddressProbeTried(true);  // any frame from the new address, good or spoilt
    const WriteAllStep step = run.out;
    const bool answersStep = start == step.block.start;
    switch (kind) {
        case veltro9::ReplyKind::CrcError:
            return StopWriteAll(Msg::StopCrcError);
        case veltro9::ReplyKind::WrongLength:
            return StopWriteAll(Msg::StopReplyLength);
        case veltro9::ReplyKind::DeviceError:
            if (answersStep) StopWriteAll(Msg::StopDeviceError);
            return;
        case veltro9::ReplyKind::WriteAck:
            if (!step.write || !answersStep) return;
            run.written.push_back(step.block);
            writeAllLine_.Answered();
            return;
        case veltro9::ReplyKind::ReadReply:
            if (step.write || !answersStep) return;
            if (!run.linkDecided) return DecideLink();
            writeAllLine_.Answered();
            return;
    }
}

void Tmainform::StopWriteAll(Msg reason) { StopWriteAll(Text(reason)); }

void Tmainform::StopWriteAll(const QString& reason) {
    if (!writeAll_) return;
    EndWriteAllJournal(*writeAll_);
    const std::vector<veltro9::RegisterBlock> written = writeAll_->written;
    if (writeAll_->probe) ctx_.communication.DeviceAddress = writeAll_->ownAddress;
    writeAll_.reset();
    writeAllLine_.Clear();
    session_.MuteWriteAcknowledgements(false);
    dialogs_.MessageBox(Text(Msg::WriteAllStopped).arg(reason, ListedPages(written, true), ListedPages(written, false)),
                        Text(Msg::CaptionWarning));
}

// What was read back is compared with what was sent, block by block.
void Tmainform::FinishWriteAll() {
    const WriteAllRun run = std::move(*writeAll_);
    writeAll_.reset();
    EndWriteAllJournal(run);
    session_.MuteWriteAcknowledgements(false);
    std::vector<veltro9::RegisterBlock> readBack, differing;
    for (const WriteAllStep& step : run.steps)
        if (!step.write && !step.before) readBack.push_back(step.block);
    for (const veltro9::RegisterRow* key : veltro9::DifferingKeys(run.wanted, ctx_.registerImage))
        for (const veltro9::RegisterBlock& block : readBack)
            if (block.Holds(key->address) &&
                std::none_of(differing.begin(), differing.end(),
                             [block](veltro9::RegisterBlock b) { return b.start == block.start; }))
                differing.push_back(block);
    QString text = differing.empty() ? Text(Msg::WriteAllDone) : Text(Msg::WriteAllDiffers).arg(ListedPages(differing, true));
    if (readBack.size() < run.written.size()) text += QLatin1Char('\n') + Text(Msg::WriteAllLineMoved);
    if (!run.linkChanges.isEmpty()) text += QLatin1Char('\n') + Text(Msg::WriteAllLinkChanged).arg(run.linkChanges);
    dialogs_.MessageBox(text, Text(differing.empty() ? Msg::CaptionTips : Msg::CaptionWarning));
}

// The reply to the read of the driver's own link is in the image: the file's link keys go to the
// driver only when the operator agrees to each change named, and a new address only once nothing
// answers there.
void Tmainform::DecideLink() {
    QStringList changes;
    for (const LinkChange& change : kLinkChanges) {
        const uint16_t own = ctx_.registerImage.Get(change.address), file = writeAll_->wanted.Get(change.address);
        if (own != file)
            changes << Text(change.text).arg(LinkValueText(change.address, own), LinkValueText(change.address, file));
    }
    const QString listed = changes.join(QCoreApplication::translate("Tmainform", "，"));
    const bool agreed = !changes.isEmpty() && dialogs_.Question(Text(Msg::WriteAllLinkQuestion).arg(listed),
                                                                Text(Msg::CaptionTips));
    if (!writeAll_) return;  // stopped while the question was up
    WriteAllRun& run = *writeAll_;
    run.linkDecided = true;
    writeAllLine_.Answered();  // the read of the own link is no read-back of what is written
    if (agreed)
        run.linkChanges = listed;
    else
        for (const LinkChange& change : kLinkChanges)
            run.wanted.Set(change.address, ctx_.registerImage.Get(change.address));
    // The page shows what is going to be written, not the link just read.
    for (uint32_t address = kOwnLink.start; address < uint32_t(kOwnLink.start) + kOwnLink.count; ++address) {
        ctx_.registerImage.Set(address, run.wanted.Get(address));
        DecodeRegister(address);
    }
    const uint16_t newAddress = run.wanted.Get(veltro9::kDeviceAddressRegister);
    if (newAddress == run.ownAddress) return PlanWriteAllSteps();
    // 0 is the broadcast, which nothing answers: a probe there would find it free.
    if (newAddress == 0 || newAddress > kHighestAddress)
        return StopWriteAll(Text(Msg::StopAddressOutOfRange).arg(newAddress));
    run.probe.emplace();
    run.probeAddress = uint8_t(newAddress);
    writeAllLine_.Push(veltro9::LineQueue::SendAndAwait([this] { return SendAddressProbe(); }));
}

// One try of the probe: the device information asked at the new address. The link's own address
// is back as soon as the try has ended, so that nothing else is ever sent there. False while the
// gate keeps it back: the tick or the next reply tries again.
bool Tmainform::SendAddressProbe() {
    WriteAllRun& run = *writeAll_;
    const Gate gate = ctx_.communication.Check();
    if (gate == Gate::PortClosed) {
        StopWriteAll(Msg::StopPortClosed);
        return true;
    }
    if (gate != Gate::Free) return false;
    session_.Traffic().TakeRecorded();
    run.probeLogMark = session_.Traffic().Taken();
    run.identityBeforeProbe.clear();
    const veltro9::RegisterBlock identity = blocks::kDeviceInfo;
    for (uint16_t address = identity.start; address < identity.start + identity.count; ++address)
        run.identityBeforeProbe.push_back(ctx_.registerImage.Get(address));
    ctx_.communication.DeviceAddress = run.probeAddress;
    std::vector<uint8_t> sent;
    if (ctx_.communication.SendReadIfFree(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count,
                                          veltro9::COMMUNICATION::RequestKind::Operator, &sent) != Gate::Free) {
        ctx_.communication.DeviceAddress = run.ownAddress;
        return false;
    }
    ShowSent(sent);
    return true;
}

// Bytes the master threw away since the mark: noise, two drivers answering over each other.
bool Tmainform::DiscardedSince(uint64_t logMark) {
    TrafficLog& log = session_.Traffic();
    log.TakeRecorded();
    const std::deque<TrafficLine>& lines = log.Lines();
    const size_t recent = size_t(std::min<uint64_t>(log.Taken() - logMark, lines.size()));
    return std::any_of(lines.end() - long(recent), lines.end(),
                       [](const TrafficLine& line) { return line.event == TrafficLine::Event::Discarded; });
}

// A try answered (`bytesCame`) or timed out.
void Tmainform::AddressProbeTried(bool bytesCame) {
    WriteAllRun& run = *writeAll_;
    ctx_.communication.DeviceAddress = run.ownAddress;
    // The other driver's identity is not this one's.
    for (size_t i = 0; i < run.identityBeforeProbe.size(); ++i) {
        ctx_.registerImage.Set(blocks::kDeviceInfo.start + i, run.identityBeforeProbe[i]);
        DecodeRegister(uint32_t(blocks::kDeviceInfo.start + i));
    }
    writeAllLine_.Answered();
    run.probe->Tried(bytesCame || DiscardedSince(run.probeLogMark));
    if (!run.probe->Done()) {  // the next try leaves from AdvanceWriteAll
        writeAllLine_.Push(veltro9::LineQueue::SendAndAwait([this] { return SendAddressProbe(); }));
        return;
    }
    if (run.probe->Taken()) return StopWriteAll(Text(Msg::StopAddressTaken).arg(run.probeAddress));
    run.probe.reset();
    PlanWriteAllSteps();
}

// ---- The journal of the driver's own words --------------------------------------------------------

bool Tmainform::AwaitsReadOfOwnWords() const {
    return WriteAllAwaits() && !writeAll_->probe && writeAll_->out.before;
}

// The words the driver held before the run, as read.
void Tmainform::JournalWriteAll() {
    WriteAllRun& run = *writeAll_;
    run.journaled = true;
    std::vector<veltro9::RegisterRun> runs;
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites) {
        veltro9::RegisterRun words{block.start, {}};
        for (uint32_t address = block.start; address < uint32_t(block.start) + block.count; ++address)
            words.words.push_back(ctx_.registerImage.Get(address));
        runs.push_back(std::move(words));
    }
    BeginOperationJournal("写入全部参数", std::move(runs));
}

void Tmainform::EndWriteAllJournal(const WriteAllRun& run) {
    if (run.journaled) EndOperationJournal();
}
