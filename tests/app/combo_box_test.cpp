// What the operator can type into the window's combo boxes and range fields.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/drop_down_combo_box.h"

namespace {

class TypedCombo : public ::testing::Test {
protected:
    void SetUp() override {
        combo.addItems({"9600", "19200", "38400"});
        combo.setCurrentIndex(1);
        combo.show();
        combo.activateWindow();
        // Qt gives keyboard focus only inside an active window, so the tests that depend on focus
        // need this wait; if it fails, the fatal assertion skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    }
    // Selecting everything first makes the first key replace the old text. The keys arrive one by
    // one as the operator's would, unlike setEditText, which counts as the program's change.
    void Retype(const QString& text) {
        combo.lineEdit()->selectAll();
        QTest::keyClicks(combo.lineEdit(), text);
    }

    DropDownComboBox combo;
    // Declared after the combo because members are built in order. It is already listening during
    // SetUp, so a signal from filling the box would show up in the counts.
    QSignalSpy operatorChanges{&combo, &DropDownComboBox::operatorChanged};
};

TEST_F(TypedCombo, TextNamingNoItemLeavesNoSelectionButKeepsTheText) {
    Retype("4800");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), "4800");
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 4);
}

TEST_F(TypedCombo, TextNamingAnItemSelectsIt) {
    Retype("38400");
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentText(), "38400");
}

TEST_F(TypedCombo, ALongTextShowsItsStartWhenneverTheOperatorIsNotTyping) {
    combo.setFixedWidth(80);
    Retype("tcp://127.0.0.1:36301");
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 21);  // typing goes on at the end
    combo.clearFocus();
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);
    combo.setEditText("tcp://127.0.0.1:1502");  // the program's text, while the focus is elsewhere
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);
}

// The window's tests type into the port box while another control has the focus; the keys must
// still land in order behind each other.
TEST(UnfocusedCombo, TypedTextStaysInOrder) {
    QWidget window;
    auto* focused = new QLineEdit(&window);
    auto* combo = new DropDownComboBox(&window);
    combo->move(0, 40);
    combo->addItems({"COM0", "COM1"});
    combo->setCurrentIndex(0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "/dev/pts/3");
    EXPECT_EQ(combo->currentText(), "/dev/pts/3");
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(TypedCombo, EnterInsertsNothing) {
    Retype("777");
    // An editable QComboBox by default adds unknown text as a new item on Enter; the count staying
    // at 3 shows that this is off.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), "777");
}

TEST_F(TypedCombo, OperatorEditsAreAnnouncedAndProgramChangesAreNot) {
    Retype("12");
    // One signal per key: "1", then "12".
    EXPECT_EQ(operatorChanges.count(), 2);
    combo.setCurrentIndex(0);
    combo.setEditText("5");
    EXPECT_EQ(operatorChanges.count(), 2);
    // Down counts as the operator's change, and goes from item 0, chosen above, to item 1.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(operatorChanges.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST_F(TypedCombo, DropDownIsAnnouncedBeforeTheListOpens) {
    // Stays -1 if the signal never comes; otherwise 4, the three items from SetUp plus the one
    // added in the slot.
    int itemsWhenAnnounced = -1;
    // The slot runs directly inside showPopup, so a list refilled here is complete before it is
    // drawn.
    QObject::connect(&combo, &DropDownComboBox::dropDown, &combo, [&] {
        EXPECT_FALSE(combo.view()->isVisible());
        combo.addItem("57600");
        itemsWhenAnnounced = combo.count();
    });
    combo.showPopup();
    EXPECT_EQ(itemsWhenAnnounced, 4);
    EXPECT_TRUE(combo.view()->isVisible());
    combo.hidePopup();
}

}  // namespace
