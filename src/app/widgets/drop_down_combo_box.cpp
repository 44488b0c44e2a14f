#include "widgets/drop_down_combo_box.h"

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
        operatorTyping_ = true;
        SelectItemNamed(text);
        operatorTyping_ = false;
        emit operatorChanged();
    });
    connect(this, &QComboBox::activated, this, [this] { emit operatorChanged(); });
    // A text longer than the box (a tcp:// address, a device path) shows where it starts, which
    // names it, once the operator is done typing and whenever the program puts one there (a text
    // the operator typed counts as modified, one the program set does not).
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { lineEdit()->setCursorPosition(0); });
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!operatorTyping_ && !lineEdit()->isModified() && !lineEdit()->hasFocus()) lineEdit()->setCursorPosition(0);
    });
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
    // Still the operator's text, though the program put it back.
    lineEdit()->setModified(true);
}
