// The motor control page: start with a target, stop in the chosen way, start and stop phase
// learning. Each puts its command into RegisterImage and sends it at once; no write window.

#include <QLineEdit>

#include "dialogs.h"
#include "mainform.h"
#include "messages.h"

namespace {
constexpr uint16_t kLearningStart = 1;
constexpr uint16_t kLearningStop = 0;
}  // namespace

void Tmainform::Button1Click() {
    // Edit3's text as a signed 32-bit value over registers 33 and 34, refused by name like a page's field.
    SendMotorCommand(veltro9::kRunTargetRegister, 2,
                     [this] { EncodeField(*veltro9::FindRegister(veltro9::kRunTargetRegister)); });
}

void Tmainform::Button4Click() {
    SendMotorCommand(veltro9::kStopCommandRegister, 1, [this] {
        ctx_.registerImage.Set(veltro9::kStopCommandRegister, static_cast<uint16_t>(RadioGroup2ItemIndex()));
    });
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
        if (start == veltro9::kRunTargetRegister)
            emit RunTargetSent(static_cast<qint32>(ctx_.registerImage.Pair(veltro9::kRunTargetRegister)));
        if (start == veltro9::kStopCommandRegister) emit StopCommandSent();
    };
    const auto gate = communication.Check();
    if (gate == veltro9::COMMUNICATION::Gate::Background) storeCommand();
    if (!RequestMayLeave(gate, send)) return;
    storeCommand();
    send();
}
