#pragma once
// The window's combo box: the operator may type into it; a typed text that names no item
// leaves no item selected but stays in the field, and nothing is ever inserted into the list.

#include <QComboBox>

class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownComboBox(QWidget* parent = nullptr);
    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();         // right before the list opens, so its items can be refreshed
    void closedUp();         // right after the list closes, whether an item was picked or not
    void operatorChanged();  // the operator picked an item or typed a text; never for the program

private:
    void SelectItemNamed(const QString& text);

    bool operatorTyping_ = false;  // while an edit of the operator's picks the item it names
    bool popupShown_ = false;
};
