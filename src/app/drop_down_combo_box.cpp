#include "drop_down_combo_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace {
// Given to each box's line edit before the box takes it, so that the box makes no completer of
// its own (one for each of the window's dozen boxes, dropped at once, cost the start-up).
QCompleter* NoCompleter() {
    static QPointer<QCompleter> shared;
    if (!shared) shared = new QCompleter(QCoreApplication::instance());
    return shared;
}
}  // namespace

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {
    // Editable through a line edit of its own: setEditable() would also build the drop-down list
    // now, which is needed only once the list is opened.
    auto* edit = new QLineEdit(this);
    edit->setPalette(palette());
    edit->setCompleter(NoCompleter());
    setLineEdit(edit);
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
    // As setEditable() sets it for an editable box's list, which is made on its first opening.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QComboBox::showPopup();
    popupShown_ = true;
}

void DropDownComboBox::hidePopup() {
    // Qt also hides a list that never opened, the box's own destruction among those times; view()
    // would make the list only to look at it.
    const bool wasOpen = popupShown_ && view()->isVisible();
    popupShown_ = false;
    QComboBox::hidePopup();
    if (wasOpen) emit closedUp();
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
