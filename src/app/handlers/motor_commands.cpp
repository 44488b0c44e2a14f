// The motor control page: start with a target, stop in the chosen way, start and stop phase
// learning. Each puts its command into RegisterImage and sends it at once; no write window.
// A stop that finds the master occupied waits for it instead of being dropped.

#include <QLineEdit>

#include "dialogs.h"
#include "windows/mainform.h"
#include "messages.h"

namespace {
constexpr uint16_t kLearningStart = 1;
constexpr uint16_t kLearningStop = 0;
constexpr uint16_t kLiveSpeedHigh = 9;  // R9–R10: the live speed, a signed pair
}  // namespace

void Tmainform::Button1Click() {
    if (!LinkGuardSettled()) return;  // it comes back here once the driver's link-loss stop is known
    StartMotorNow();
}

void Tmainform::StartMotorNow() {
    // Edit3's text as a signed 32-bit value over registers 33 and 34, refused by name like a page's field.
    SendMotorCommand(veltro9::kRunTargetRegister, 2,
                     [this] { page_->EncodeField(*veltro9::FindRegister(veltro9::kRunTargetRegister)); });
}

void Tmainform::Button4Click() { SendStop(); }

// A stop is never dropped: one that finds a request outstanding or a write's window open waits
// for it (each ends within its time-out) and then goes out before anything else; a second stop
// while one waits takes its place. The stop mode is the one chosen at the click.
void Tmainform::SendStop() {
    const auto mode = static_cast<uint16_t>(RadioGroup2ItemIndex());
    const auto send = [this, mode] {
        ctx_.registerImage.Set(veltro9::kStopCommandRegister, mode);
        std::vector<uint8_t> sent;
        if (ctx_.communication.SendWriteRegisterIfFree(veltro9::kStopCommandRegister, &sent) !=
            veltro9::COMMUNICATION::Gate::Free)
            return;
        ShowSent(sent);
        runCommandSent_ = false;
        emit StopCommandSent();
    };
    using Gate = veltro9::COMMUNICATION::Gate;
    const Gate gate = ctx_.communication.Check();
    if (gate == Gate::PortClosed) return Warn(Msg::PortNotOpen);
    if (gate == Gate::Free) return send();
    session_.WaitForFreeMaster(send);
}

void Tmainform::Button16Click() {
    SendMotorCommand(veltro9::kPhaseLearningRegister, 1,
                     [this] { ctx_.registerImage.Set(veltro9::kPhaseLearningRegister, kLearningStart); });
}

void Tmainform::Button17Click() {
    SendMotorCommand(veltro9::kPhaseLearningRegister, 1,
                     [this] { ctx_.registerImage.Set(veltro9::kPhaseLearningRegister, kLearningStop); });
}

// The port test comes before the target's conversion; the test of the master and the send are
// one step under the transaction lock. One register goes with 0x06, the run target with 0x10.
// A command that waits for a background read is taken at the click: what the operator chose
// then is what goes out.
void Tmainform::SendMotorCommand(uint16_t start, uint16_t count, const std::function<void()>& storeCommand) {
    auto& communication = ctx_.communication;
    const auto send = [this, start, count] {
        auto& master = ctx_.communication;
        std::vector<uint8_t> sent;
        const auto gate = count == 1 ? master.SendWriteRegisterIfFree(start, &sent)
                                     : master.SendWriteRegistersIfFree(start, count, &sent);
        if (gate != veltro9::COMMUNICATION::Gate::Free) return;
        ShowSent(sent);
        const bool turns = start == veltro9::kRunTargetRegister ||
                           (start == veltro9::kPhaseLearningRegister && ctx_.registerImage.Get(start) != 0);
        if (turns) {
            runCommandSent_ = true;
            keepAlive_->start();
        }
        if (start == veltro9::kRunTargetRegister)
            emit RunTargetSent(static_cast<qint32>(ctx_.registerImage.Pair(veltro9::kRunTargetRegister)));
    };
    const auto gate = communication.Check();
    if (gate == veltro9::COMMUNICATION::Gate::Background) storeCommand();
    if (!RequestMayLeave(gate, send)) return;
    storeCommand();
    send();
}

bool Tmainform::MotorMayTurn() const {
    if (ctx_.usart.PortOpen.load() != 1) return false;
    return runCommandSent_ || ctx_.registerImage.Pair(kLiveSpeedHigh) != 0;
}
