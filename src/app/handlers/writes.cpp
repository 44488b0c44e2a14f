// The five "设    置" handlers: each page's fields encoded into RegisterImage in the page's own
// order, then its whole block in one 0x10 request, announced when the driver acknowledges it.

#include <QCheckBox>
#include <QLineEdit>

#include "device/encodings.h"
#include "dialogs.h"
#include "drop_down_combo_box.h"
#include "mainform.h"
#include "messages.h"

namespace blocks = veltro9::blocks;
using veltro9::Encoding;

void Tmainform::Button10Click() { WriteParameterBlock(blocks::kMotor); }
void Tmainform::Button12Click() { WriteParameterBlock(blocks::kSystem); }
void Tmainform::Button14Click() { WriteParameterBlock(blocks::kPid); }
void Tmainform::Button3Click() { WriteParameterBlock(blocks::kRs485); }
void Tmainform::Button15Click() { WriteParameterBlock(blocks::kCan); }

// The write window opens before any field is converted; a field that does not convert stops the
// write there (the fields before it are already stored) and nothing is sent.
void Tmainform::WriteParameterBlock(veltro9::RegisterBlock block) {
    if (!RequestMayLeave(ctx_.communication.BeginParameterWrite(), [this, block] { WriteParameterBlock(block); })) return;
    for (const veltro9::RegisterRow* field : veltro9::WriteOrder(block)) EncodeField(*field);
    ShowSent(ctx_.communication.SendWriteRegisters(block.start, block.count));
}

QString Tmainform::FieldText(const veltro9::RegisterRow& field) const {
    const auto* edit = qobject_cast<const QLineEdit*>(Control(field.control));
    return edit ? edit->text() : QString();
}

void Tmainform::EncodeField(const veltro9::RegisterRow& field) {
    auto& image = ctx_.registerImage;
    const std::string text = FieldText(field).toStdString();
    switch (field.encoding) {
        case Encoding::Word:
            image.Set(field.address, veltro9::EncodeWord(text));
            return;
        case Encoding::Hundredths:
            image.Set(field.address, veltro9::EncodeHundredths(text));
            return;
        case Encoding::Long:
            image.SetPair(field.address, veltro9::EncodeLong(text));
            return;
        case Encoding::Gain:
            image.SetPair(field.address, veltro9::EncodeGain(text));
            return;
        case Encoding::Index: {
            const auto* combo = qobject_cast<const DropDownComboBox*>(Control(field.control));
            image.Set(field.address, veltro9::EncodeIndex(combo ? combo->currentIndex() : -1));
            return;
        }
        case Encoding::Flag: {
            const auto* check = qobject_cast<const QCheckBox*>(Control(field.control));
            image.Set(field.address, veltro9::EncodeFlag(check && check->isChecked()));
            return;
        }
        case Encoding::Phase:
            EncodePhaseText(field.address, veltro9::kDriverPhase);
            return;
        case Encoding::ReadOnly:
            return;
    }
}

// Registers 46..48 change only for a text the rule accepts; another one is passed over without a
// word (a write sends what they held). A text too short for six digits throws.
bool Tmainform::EncodePhaseText(uint16_t firstRegister, const veltro9::PhaseRule& rule) {
    const QString text = Edit37->text();
    const veltro9::PhaseDigits phase = veltro9::ReadPhaseText(text.toStdU32String(), rule.lowestDigit);
    if (phase.verdict == veltro9::PhaseDigits::Verdict::TooShort)
        veltro9::ThrowPhaseTextTooShort(text.toStdString());
    if (phase.verdict != veltro9::PhaseDigits::Verdict::Valid) return false;
    const auto& d = phase.digits;
    for (uint16_t pair = 0; pair < 3; ++pair)
        ctx_.registerImage.Set(firstRegister + pair, rule.pair(d[2 * pair], d[2 * pair + 1]));
    return true;
}
