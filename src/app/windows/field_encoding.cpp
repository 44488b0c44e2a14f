// A page's fields into RegisterImage by the register map's encodings: a field still showing the
// words it was filled with stands for them; typed text is converted, and a text that cannot be
// sent is refused by the field's caption.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>

#include "device/encodings.h"
#include "widgets/drop_down_combo_box.h"
#include "session/guard.h"
#include "messages.h"
#include "windows/page_binding.h"
#include "util/conversions.h"

using veltro9::Encoding;

QString PageBinding::FieldText(const veltro9::RegisterRow& field) const {
    const auto* edit = qobject_cast<const QLineEdit*>(Control(field.control));
    return edit ? edit->text() : QString();
}

// A text that does not convert is refused by the field's name.
void PageBinding::EncodeField(const veltro9::RegisterRow& field) {
    try {
        StoreField(field);
    } catch (const veltro9::ConversionError& error) {
        RefuseField(field, error.reason() == veltro9::ConversionError::Reason::TooLarge ? FieldProblem::TooLarge
                                                                                         : FieldProblem::NotANumber);
    }
}

// A field still showing what registers filled it stands for those words, exactly.
void PageBinding::StoreField(const veltro9::RegisterRow& field) {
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
bool PageBinding::EncodePhaseText(uint16_t firstRegister, const veltro9::PhaseRule& rule) {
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
    PageBinding::FieldProblem problem;
    Msg wholeNumbers;  // for a field of whole numbers
    Msg otherwise;
};
constexpr ProblemText kProblemTexts[] = {
    {PageBinding::FieldProblem::NotANumber, Msg::FieldNotInteger, Msg::FieldNotNumber},
    {PageBinding::FieldProblem::TooLarge, Msg::FieldTooLarge, Msg::FieldTooLarge},
    {PageBinding::FieldProblem::PhaseText, Msg::FieldPhaseText, Msg::FieldPhaseText},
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
void PageBinding::RefuseField(const veltro9::RegisterRow& field, FieldProblem problem) {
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
int32_t PageBinding::WholeNumberIn(const QLineEdit* edit, const QString& caption) {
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

void PageBinding::ShowRefusedField(QWidget* control) {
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
