#include "drop_down_combo_box.h"

#include <QLineEdit>

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would rewrite the operator's text behind the selection rule below.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        SelectItemNamed(text);
        emit operatorChanged();
    });
    connect(this, &QComboBox::activated, this, [this] { emit operatorChanged(); });
}

void DropDownComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}

void DropDownComboBox::SelectItemNamed(const QString& text) {
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index == currentIndex()) return;
    const int cursor = lineEdit()->cursorPosition();
    setCurrentIndex(index);
    if (index < 0) {
        // Dropping the selection clears the field; the operator's text must stay.
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
}
