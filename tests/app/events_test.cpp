// Control events reach the handler of the same name, inside the guard, and only those events.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "spy_form.h"
#include "test_context.h"
#include "util/conversions.h"

namespace {

using Calls = std::vector<std::string>;

// Simulated clicks, keys and widget calls drive a SpyForm, and the handler names it recorded are
// compared, in order, with an expected list. The fixture shows the window, waits until it is
// active and empties the record, so a test body starts with no earlier calls. TakeCalls hands over
// the names and leaves the record empty, which is why its result is thrown away after mere
// preparation. The event table runs through EveryEvent; the later tests cover shortcuts, the tick,
// showing and closing, exceptions in handlers and typed text.
class ShownMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        // Focus changes need an active window. A failed ASSERT in SetUp keeps the test body from
        // running, so a desktop that does not activate the window fails here and not in a
        // misleading place.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Showing the form has recorded FormShow; dropping it here spares every expected list that
        // entry.
        form.TakeCalls();
    }

    void TypeInto(QComboBox* combo, const QString& text) {
        combo->setFocus();
        // With the old text selected, the first key replaces it; otherwise the keys would be added
        // to what the box already shows.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    }

    TestContext objects;
    RecordingDialogs dialogs;
    // Members are built in the order they are declared, and the form takes the two objects above
    // as arguments, so it has to stay last.
    SpyForm form{objects.context, dialogs};
};

struct EventRow {
    const char* name;
    std::function<void(SpyForm&)> act;
    // The complete list in the order of the calls; an empty one means that the action must reach
    // no handler.
    Calls expected;
};

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The table is built before main runs, when there is no QApplication yet, so the rows hold lambdas
// that look up their controls when the test calls them.
const EventRow kEvents[] = {
    {"open port button", [](SpyForm& f) { Click(f.findChild<QPushButton*>("Button5")); }, {"Button5Click"}},
    {"device info read", [](SpyForm& f) { Click(f.findChild<QPushButton*>("Button7")); }, {"Button7Click"}},
    {"live status read", [](SpyForm& f) { Click(f.findChild<QPushButton*>("Button8")); }, {"Button8Click"}},
    {"motor read", [](SpyForm& f) { Click(f.findChild<QPushButton*>("Button9")); }, {"Button9Click"}},
    {"motor write", [](SpyForm& f) { Click(f.findChild<QPushButton*>("Button10")); }, {"Button10Click"}},
    {"PID read has the doubled k",
     [](SpyForm& f) {
         f.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(f.findChild<QWidget*>("TabSheet4"));
         // Changing to TabSheet4 records TabSheet4Show, which this row is not about. The motor
         // start row needs no such step, since entering TabSheet1 records nothing.
         f.TakeCalls();
         Click(f.findChild<QPushButton*>("Button13"));
     },
     {"Button13Clickk"}},
    {"motor start",
     [](SpyForm& f) {
         f.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(f.findChild<QWidget*>("TabSheet1"));
         Click(f.findChild<QPushButton*>("Button1"));
     },
     {"Button1Click"}},
    {"baud rate picked by the operator",
     [](SpyForm& f) {
         // A key press counts as the operator's choice and reaches ComboBox2Change, while
         // setCurrentIndex in the next row must reach nothing. Edit17 differs: its change handler
         // runs for setText too.
         f.findChild<DropDownComboBox*>("ComboBox2")->setFocus();
         QTest::keyClick(f.findChild<DropDownComboBox*>("ComboBox2"), Qt::Key_Down);
     },
     {"ComboBox2Change"}},
    {"baud rate set by the program",
     [](SpyForm& f) { f.findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(3); },
     {}},
    {"parity set by the program",
     [](SpyForm& f) { f.findChild<DropDownComboBox*>("ComboBox5")->setCurrentIndex(2); },
     {}},
    {"port list opens",
     [](SpyForm& f) {
         f.findChild<DropDownComboBox*>("ComboBox1")->showPopup();
         f.findChild<DropDownComboBox*>("ComboBox1")->hidePopup();
     },
     {"ComboBox1DropDown"}},
    {"device address left",
     [](SpyForm& f) {
         f.findChild<QLineEdit*>("Edit52")->setFocus();
         f.findChild<QLineEdit*>("Edit6")->setFocus();
     },
     {"Edit52Exit"}},
    {"pole pairs set by the program",
     [](SpyForm& f) { f.findChild<QLineEdit*>("Edit17")->setText("4"); },
     {"Edit17Change"}},
    {"pole pairs typed",
     [](SpyForm& f) { QTest::keyClicks(f.findChild<QLineEdit*>("Edit17"), "12"); },
     {"Edit17Change", "Edit17Change"}},
    {"each parameter page announces its entry",
     [](SpyForm& f) {
         // The order matters, because choosing the page that is already current emits no change.
         // TabSheet1 is visited as well, but the expected list has no entry for it.
         for (QWidget* page : {f.findChild<QWidget*>("TabSheet3"), f.findChild<QWidget*>("TabSheet4"),
                               f.findChild<QWidget*>("TabSheet5"), f.findChild<QWidget*>("TabSheet1"),
                               f.findChild<QWidget*>("TabSheet2")})
             f.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(page);
     },
     {"TabSheet3Show", "TabSheet4Show", "TabSheet5Show", "TabSheet2Show"}},
};

void PrintTo(const EventRow& row, std::ostream* out) { *out << row.name; }

class EveryEvent : public ShownMainWindow, public ::testing::WithParamInterface<EventRow> {};

TEST_P(EveryEvent, RunsExactlyItsHandler) {
    GetParam().act(form);
    QApplication::processEvents();
    EXPECT_EQ(form.TakeCalls(), GetParam().expected);
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, EveryEvent, ::testing::ValuesIn(kEvents),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in a parameter
                             // name, so "open port button" becomes "open_port_button".
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(ShownMainWindow, BackupShortcutsWorkFromEveryPageAndTheSubmenuShortcutsDoNothing) {
    for (int page = 0; page < form.findChild<QTabWidget*>("PageControl1")->count(); ++page) {
        form.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
        form.TakeCalls();
        SCOPED_TRACE(form.findChild<QTabWidget*>("PageControl1")->tabText(page).toStdString());
        QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        // Ctrl+L and Ctrl+S give N4Click and N5Click. Ctrl+F and Ctrl+O must add no name, and the
        // next check shows that they opened no menu either.
        EXPECT_EQ(form.TakeCalls(), (Calls{"N4Click", "N5Click"}));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(ShownMainWindow, LanguageItemsChangeNothing) {
    const QString caption = form.findChild<QPushButton*>("Button9")->text();
    form.findChild<QAction*>("English1")->trigger();
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_TRUE(form.TakeCalls().empty());
    EXPECT_EQ(form.findChild<QPushButton*>("Button9")->text(), caption);
    EXPECT_EQ(dialogs.Count(), 0u);
}

// The tick sleeps while nothing counts; the automatic update's second on an open port wakes it.
TEST_F(ShownMainWindow, TheTickReachesItsHandlerOnceSomethingCounts) {
    objects.usart.PortOpen = 1;
    form.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    // More than one tick is awaited, so a single shot does not pass. qWaitFor runs the event loop
    // and returns as soon as the condition holds; 5000 ms is just the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ticks > 1; }, 5000));
}

// Built without the fixture, whose SetUp would already have shown the form and dropped FormShow.
// Showing it a second time and closing it a second time must add no name.
TEST(MainWindowLifecycle, ShowRunsFormShowOnceAndCloseRunsFormDestroyOnce) {
    TestContext objects;
    RecordingDialogs dialogs;
    SpyForm form{objects.context, dialogs};
    EXPECT_TRUE(form.TakeCalls().empty());
    form.show();
    form.hide();
    form.show();
    EXPECT_EQ(form.TakeCalls(), Calls{"FormShow"});
    form.close();
    form.close();
    EXPECT_EQ(form.TakeCalls(), Calls{"FormDestroy"});
}

TEST_F(ShownMainWindow, AConversionErrorBecomesOneSimpleMessageAndTheWindowGoesOn) {
    form.throwIn = "Button9Click";
    form.thrower = [] { (void)veltro9::StrToInt("12a"); };
    Click(form.findChild<QPushButton*>("Button9"));
    Click(form.findChild<QPushButton*>("Button9"));
    Click(form.findChild<QPushButton*>("Button10"));

    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& message : shown) {
        EXPECT_EQ(message.kind, RecordingDialogs::Kind::ShowMessage);
        EXPECT_EQ(message.text, "'12a' is not a valid integer value");
    }
    // A handler that throws is still recorded, and Button10Click after two errors shows that the
    // window goes on taking clicks.
    EXPECT_EQ(form.TakeCalls(), (Calls{"Button9Click", "Button9Click", "Button10Click"}));
}

TEST_F(ShownMainWindow, AnErrorInTheShowHandlerDoesNotStopTheWindow) {
    // Separate dialogs keep the messages of this second form apart from those of the fixture's
    // form, so exactly one can be expected.
    RecordingDialogs ownDialogs;
    SpyForm other{objects.context, ownDialogs};
    other.throwIn = "FormShow";
    other.thrower = [] { (void)veltro9::StrToFloat("x"); };
    other.show();
    const auto shown = ownDialogs.Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "'x' is not a valid floating point value");
    EXPECT_TRUE(other.isVisible());
}

}  // namespace

namespace {

TEST_F(ShownMainWindow, RangeFieldsRefuseASixthCharacter) {
    form.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form.findChild<QWidget*>("TabSheet3"));
    const std::pair<QLineEdit*, const char*> fields[] = {
        {form.findChild<QLineEdit*>("Edit5"), "12345"},  {form.findChild<QLineEdit*>("Edit7"), "12345"},
        {form.findChild<QLineEdit*>("Edit10"), "12345"}, {form.findChild<QLineEdit*>("Edit11"), "12345"},
        {form.findChild<QLineEdit*>("Edit13"), "12345"}, {form.findChild<QLineEdit*>("Edit54"), "123456"}};
    // Each field is sent the same six keys. Five of them must stop at "12345"; Edit54 is the
    // counterpart that takes all six.
    for (const auto& [field, kept] : fields) {
        QTest::keyClicks(field, "123456");
        EXPECT_EQ(field->text(), kept) << field->objectName().toStdString();
    }
}

}  // namespace

namespace {

TEST_F(ShownMainWindow, TypingAnUnknownBaudRateLeavesNoSelectionAndTellsTheHandler) {
    TypeInto(form.findChild<DropDownComboBox*>("ComboBox2"), "4800");
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox2")->currentIndex(), -1);
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox2")->currentText(), "4800");
    // Each of the four keys may report a change, so the number of calls is left open and the last
    // one alone is checked.
    const Calls calls = form.TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "ComboBox2Change");
}

}  // namespace
