// The five "设    置" handlers: each page's fields encoded into RegisterImage in the page's own
// order, then its whole block in one 0x10 request, announced when the driver acknowledges it.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include "device/encodings.h"
#include "dialogs.h"
#include "drop_down_combo_box.h"
#include "guard.h"
#include "mainform.h"
#include "messages.h"
#include "util/conversions.h"

namespace blocks = veltro9::blocks;
using veltro9::Encoding;

void Tmainform::Button10Click() { WriteParameterBlock(blocks::kMotor); }
void Tmainform::Button12Click() { WriteParameterBlock(blocks::kSystem); }
void Tmainform::Button14Click() { WriteParameterBlock(blocks::kPid); }
void Tmainform::Button3Click() { WriteParameterBlock(blocks::kRs485); }
void Tmainform::Button15Click() { WriteParameterBlock(blocks::kCan); }

// The write window opens before any field is converted; a field that cannot be sent (not a number,
// too large, a phase text the rule refuses) stops the write there (the fields before it are
// already stored) and nothing is sent.
void Tmainform::WriteParameterBlock(veltro9::RegisterBlock block) {
    if (!RequestMayLeave(ctx_.communication.BeginParameterWrite(), [this, block] { WriteParameterBlock(block); })) return;
    for (const veltro9::RegisterRow* field : veltro9::WriteOrder(block)) EncodeField(*field);
    ShowSent(ctx_.communication.SendWriteRegisters(block.start, block.count));
}

// For values that must go back exactly as they were read, which a page's decimals cannot carry.
void Tmainform::WriteBlockAsStored(veltro9::RegisterBlock block) {
    if (!RequestMayLeave(ctx_.communication.BeginParameterWrite(), [this, block] { WriteBlockAsStored(block); })) return;
    ShowSent(ctx_.communication.SendWriteRegisters(block.start, block.count));
}

QString Tmainform::FieldText(const veltro9::RegisterRow& field) const {
    const auto* edit = qobject_cast<const QLineEdit*>(Control(field.control));
    return edit ? edit->text() : QString();
}

// A text that does not convert is refused by the field's name.
void Tmainform::EncodeField(const veltro9::RegisterRow& field) {
    try {
        StoreField(field);
    } catch (const veltro9::ConversionError& error) {
        RefuseField(field, error.reason() == veltro9::ConversionError::Reason::TooLarge ? FieldProblem::TooLarge
                                                                                         : FieldProblem::NotANumber);
    }
}

// A field still showing what registers filled it stands for those words, exactly.
void Tmainform::StoreField(const veltro9::RegisterRow& field) {
    auto& image = ctx_.registerImage;
    const QString control = QString::fromUtf8(field.control);
    if (const auto filled = filled_.Unchanged(control, ControlState(field.control))) {
        for (size_t i = 0; i < filled->count; ++i) image.Set(field.address + i, filled->words[i]);
        return;
    }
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
            // Sending the block with the old sequence would be announced as if this one were set.
            if (!EncodePhaseText(field.address, veltro9::kDriverPhase)) RefuseField(field, FieldProblem::PhaseText);
            return;
        case Encoding::ReadOnly:
            return;
    }
}

// Registers 46..48 change only for a text the rule accepts; false for another one, which leaves
// them as they were. A text too short for six digits is refused by the field's name.
bool Tmainform::EncodePhaseText(uint16_t firstRegister, const veltro9::PhaseRule& rule) {
    const QString text = Edit37->text();
    const veltro9::PhaseDigits phase = veltro9::ReadPhaseText(text.toStdU32String(), rule.lowestDigit);
    if (phase.verdict == veltro9::PhaseDigits::Verdict::TooShort)
        RefuseField(*veltro9::FindRegister(firstRegister), FieldProblem::PhaseText);
    if (phase.verdict != veltro9::PhaseDigits::Verdict::Valid) return false;
    const auto& d = phase.digits;
    for (uint16_t pair = 0; pair < 3; ++pair)
        ctx_.registerImage.Set(firstRegister + pair, rule.pair(d[2 * pair], d[2 * pair + 1]));
    return true;
}

namespace {

struct ProblemText {
    Tmainform::FieldProblem problem;
    Msg wholeNumbers;  // for a field of whole numbers
    Msg otherwise;
};
constexpr ProblemText kProblemTexts[] = {
    {Tmainform::FieldProblem::NotANumber, Msg::FieldNotInteger, Msg::FieldNotNumber},
    {Tmainform::FieldProblem::TooLarge, Msg::FieldTooLarge, Msg::FieldTooLarge},
    {Tmainform::FieldProblem::PhaseText, Msg::FieldPhaseText, Msg::FieldPhaseText},
};

bool TakesWholeNumbers(Encoding encoding) { return encoding == Encoding::Word || encoding == Encoding::Long; }

// The refused text as the message quotes it: a pasted page of text would not leave room for the rest.
QString QuotedText(const QString& typed) {
    constexpr qsizetype kLongest = 40;
    return typed.size() <= kLongest ? typed : typed.left(kLongest - 1) + QChar(0x2026);
}

}  // namespace

// Named by its caption in the operator's language, with the text refused and what it takes; the
// field is put before the operator with its text selected, ready to be typed over.
void Tmainform::RefuseField(const veltro9::RegisterRow& field, FieldProblem problem) {
    Msg message = Msg::FieldNotNumber;
    for (const ProblemText& row : kProblemTexts)
        if (row.problem == problem) message = TakesWholeNumbers(field.encoding) ? row.wholeNumbers : row.otherwise;
    const QString caption = QCoreApplication::translate("Fields", field.caption);
    const QString text =
        Text(message).arg(caption, QuotedText(FieldText(field)), QString::fromUtf8(veltro9::ExampleText(field.encoding)));
    ShowRefusedField(Control(field.control));
    throw RefusedInput(text, Text(Msg::CaptionWarning));
}

// The field's own handlers take its text as the operator types or leaves it: the message alone,
// without taking the focus back.
int32_t Tmainform::WholeNumberIn(const QLineEdit* edit, const QString& caption) {
    try {
        return veltro9::StrToInt(edit->text().toStdString());
    } catch (const veltro9::ConversionError& error) {
        const Msg message =
            error.reason() == veltro9::ConversionError::Reason::TooLarge ? Msg::FieldTooLarge : Msg::FieldNotInteger;
        throw RefusedInput(
            Text(message).arg(caption, QuotedText(edit->text()), QString::fromUtf8(veltro9::ExampleText(Encoding::Word))),
            Text(Msg::CaptionWarning));
    }
}

void Tmainform::ShowRefusedField(QWidget* control) {
    if (control == nullptr) return;
    for (int index = 0; index < PageControl1->count(); ++index) {
        if (index == PageControl1->currentIndex() || !PageControl1->widget(index)->isAncestorOf(control)) continue;
        // Showing the field is not entering its page: a read would replace the texts being written.
        const QSignalBlocker noPageEntry(PageControl1);
        PageControl1->setCurrentIndex(index);
    }
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}
