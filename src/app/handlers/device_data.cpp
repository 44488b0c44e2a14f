// A stored register shown in its control: labels and edits get a text, combo boxes an item,
// the check box its mark. Which control and which text come from the register map.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "drop_down_combo_box.h"
#include "mainform.h"

QWidget* Tmainform::Control(const char* name) const { return controls_.value(QString::fromUtf8(name)); }

void Tmainform::DecodeRegister(uint32_t address) {
    ShowInControl(display_.Show(ctx_.registerImage, address));
}

void Tmainform::ShowInControl(const veltro9::ShownValue& shown) {
    using Kind = veltro9::ShownValue::Kind;
    QWidget* control = Control(shown.control);
    if (shown.kind == Kind::Nothing || control == nullptr) return;
    switch (shown.kind) {
        case Kind::Text: {
            const QString text = QString::fromStdString(shown.text);
            if (auto* label = qobject_cast<QLabel*>(control)) {
                wordings_.remove(label);
                if (shown.wording != nullptr) {
                    ShowWording(label, veltro9::kWordingContext, shown.wording);
                } else {
                    label->setText(text);
                    label->setToolTip(QString());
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
