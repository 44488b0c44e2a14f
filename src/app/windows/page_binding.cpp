// A stored register shown in its control: labels and edits get a text, combo boxes an item,
// the check box its mark. Which control and which text come from the register map.

#include "windows/page_binding.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "widgets/drop_down_combo_box.h"

PageBinding::PageBinding(AppContext& context, QWidget& window, const Controls& controls, Hooks hooks)
    : ctx_(context), PageControl1(controls.PageControl1), Edit37(controls.Edit37), hooks_(std::move(hooks)) {
    for (QWidget* control : window.findChildren<QWidget*>())
        if (!control->objectName().isEmpty() && !controls_.contains(control->objectName()))
            controls_.insert(control->objectName(), control);
}

QWidget* PageBinding::Control(const char* name) const { return controls_.value(QString::fromUtf8(name)); }

void PageBinding::DecodeRegister(uint32_t address) {
    ShowInControl(display_.Show(ctx_.registerImage, address), &ctx_.registerImage);
}

QString PageBinding::ControlState(const char* name) const {
    const QWidget* control = Control(name);
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* combo = qobject_cast<const DropDownComboBox*>(control)) return QString::number(combo->currentIndex());
    if (const auto* check = qobject_cast<const QCheckBox*>(control)) return check->isChecked() ? "1" : "0";
    return QString();
}

void PageBinding::ShowInControl(const veltro9::ShownValue& shown, const veltro9::RegisterImage* words) {
    QWidget* control = Control(shown.control);
    if (shown.kind == veltro9::ShownValue::Kind::Nothing || control == nullptr) return;
    ShowShownValue(shown, control);
    if (words != nullptr) RememberFilled(shown, *words);
}

void PageBinding::RememberFilled(const veltro9::ShownValue& shown, const veltro9::RegisterImage& words) {
    const veltro9::RegisterRow* field = veltro9::FindField(shown.control);
    if (field == nullptr || field->encoding == veltro9::Encoding::ReadOnly) return;
    FilledFields::Words filled;
    filled.count = veltro9::FieldRegisters(field->encoding);
    for (size_t i = 0; i < filled.count; ++i) filled.words[i] = words.Get(field->address + i);
    // An edit is remembered with the text it was given: Edit17's rule may have put "1" for "0",
    // and the "1" then stands for itself.
    const QString state = shown.kind == veltro9::ShownValue::Kind::Text ? QString::fromStdString(shown.text)
                                                                        : ControlState(field->control);
    filled_.Remember(QString::fromUtf8(field->control), state, filled);
}

void PageBinding::ShowShownValue(const veltro9::ShownValue& shown, QWidget* control) {
    using Kind = veltro9::ShownValue::Kind;
    switch (shown.kind) {
        case Kind::Text: {
            const QString text = QString::fromStdString(shown.text);
            // Every live-status reply comes here for each of its labels: what is already shown
            // is left alone (a changed tooltip is an event to the label).
            if (auto* label = qobject_cast<QLabel*>(control)) {
                if (shown.wording != nullptr) {
                    hooks_.showWording(label, veltro9::kWordingContext, shown.wording);
                } else {
                    hooks_.forgetWording(label);
                    label->setText(text);
                    if (!label->toolTip().isEmpty()) label->setToolTip(QString());
                }
            }
            // An edit emits its change (Edit17's rule) only when the text differs. A number wider
            // than its field shows its start, sign included, not its end.
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                edit->setText(text);
                edit->setCursorPosition(0);
            }
            return;
        }
        case Kind::Item:
            // No range check: a number beyond the list leaves no item selected.
            if (auto* combo = qobject_cast<DropDownComboBox*>(control))
                combo->setCurrentIndex(shown.item < combo->count() ? shown.item : -1);
            return;
        case Kind::Check:
            if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(shown.checked);
            return;
        case Kind::Nothing:
            return;
    }
}
