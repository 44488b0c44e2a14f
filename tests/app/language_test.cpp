// "English" and "中文": every text of both windows, every message and the live-status wordings
// switch at once and come back; every text fits its control in both languages; a translation
// that cannot be used leaves the windows Chinese.

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QAbstractAxis>
#include <QFileInfo>
#include <QSpinBox>
#include <QTimer>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <map>
#include <optional>

#include "form_controls.h"
#include "windows/about_form.h"
#include "windows/curve_form.h"
#include "windows/traffic_log_window.h"
#include "windows/tuning_assistant.h"
#include "device/register_display.h"
#include "language.h"
#include "messages.h"
#include "qstring_printer.h"
#include "window_probe.h"

namespace {

using veltro9::testing::WithCrc;

// Texts are collected into maps keyed by where they stand, the language is switched through the
// menu actions, and the maps are compared: the same number of entries, no Chinese left in English,
// and the first map again after switching back. LanguageSwitching does this with a closed port,
// LanguageWithOpenPort with replies fed in by hand. Other tests measure whether each text fits its
// control, hold every message against a written table of English, and give LanguageSwitch
// translation files it cannot load. MessageText takes no language, so its result follows the
// language applied last.
bool HasChinese(const QString& text) {
    // The range holds the common Chinese characters and leaves out punctuation: the fullwidth
    // colon "：" is U+FF1A, so a text whose last Chinese trace is such a mark counts as free of
    // Chinese.
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// Every text the operator reads in a window, by where it is: "Label53", "ComboBox5 item 2",
// "PageControl1 tab 1", "N2" (a menu title), "Tmainform title", "Label18 tooltip".
using Texts = std::map<QString, QString>;

// The object name is the key, so two named children with the same name would share one entry.
// Places are named by position and not by their words, which lets the Chinese and the English map
// be compared entry by entry.
Texts TextsOf(const QWidget& window) {
    Texts texts{{window.objectName() + " title", window.windowTitle()}};
    for (QObject* child : window.findChildren<QObject*>()) {
        const QString name = child->objectName();
        // An unnamed child has no key that could be found again, and names beginning with "qt_"
        // belong to the parts Qt builds inside its own widgets.
        if (name.isEmpty() || name.startsWith("qt_")) continue;
        if (auto* label = qobject_cast<QLabel*>(child)) texts[name] = label->text();
        // An entry exists only where there is a tooltip. One that appears in a single language
        // therefore changes the size of the map, which the tests compare.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->toolTip().isEmpty())
            texts[name + " tooltip"] = widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(child)) texts[name] = button->text();
        if (auto* group = qobject_cast<QGroupBox*>(child)) texts[name] = group->title();
        if (auto* menu = qobject_cast<QMenu*>(child)) texts[name] = menu->title();
        if (auto* action = qobject_cast<QAction*>(child)) texts[name] = action->text();
        // Tab titles belong to the tab widget and not to the pages, so they are read by index: the
        // second tab of PageControl1 is stored as "PageControl1 tab 1".
        if (auto* tabs = qobject_cast<QTabWidget*>(child))
            for (int i = 0; i < tabs->count(); ++i) texts[name + " tab " + QString::number(i)] = tabs->tabText(i);
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            // The shown text is kept apart from the items, because an editable box can show
            // something that is not in its list, such as the "7" typed into ComboBox9.
            texts[name + " shows"] = combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                texts[name + " item " + QString::number(i)] = combo->itemText(i);
        }
    }
    return texts;
}

// The language menu names each language in its own words.
const QString kSameInBothLanguages[] = {"N6", "English1"};

// These two entries must read the same in both languages, so the check that English holds no
// Chinese has to pass them by.
bool IsException(const QString& where) {
    return std::find(std::begin(kSameInBothLanguages), std::end(kSameInBothLanguages), where) !=
           std::end(kSameInBothLanguages);
}

// The main window, not shown (no tick), and the About window shown.
class LanguageSwitching : public ::testing::Test {
protected:
    void SetUp() override {
        // The About window has to be attached before N3 is triggered, since that action is what
        // brings it up.
        form.AttachAboutForm(&about);
        form.findChild<QAction*>("N3")->trigger();
    }
    // Puts a value on the display without a port or a reply. The image is set first, because
    // DecodeRegister is given just the address and has to find the value there.
    void Decode(uint32_t address, uint16_t value) {
        objects.registerImage.Set(address, value);
        form.DecodeRegister(address);
    }
    Texts Everything() const {
        // The prefix keeps names that occur in both windows apart: Label1 of the About window is
        // stored as "About Label1" and cannot overwrite a Label1 of the main window.
        Texts texts = TextsOf(form);
        for (const auto& [where, text] : TextsOf(about)) texts["About " + where] = text;
        return texts;
    }

    TestContext objects;
    RecordingDialogs dialogs;
    // The form is built from the two members above it, so they must be declared before it.
    Tmainform form{objects.context, dialogs};
    TForm2 about;
};

// The display is first filled with decoded wordings, a number and typed text. One snapshot is
// taken in Chinese, one in English and one after the return, so the test covers texts already on
// display as well as fixed captions.
TEST_F(LanguageSwitching, EveryTextOfBothWindowsSwitchesAndComesBack) {
    // Live-status wordings, a number, and texts the operator typed.
    Decode(11, 3);   // fault "相位异常"
    Decode(19, 25);  // mode "有感内部闭环"
    Decode(14, 1);   // level "高"
    // A plain number, shown as "12.34" in Label33; it must look the same after the switch.
    Decode(8, 1234);
    // What the operator typed is not a caption: the "7" here and the "350" below must survive the
    // switch unchanged.
    form.findChild<DropDownComboBox*>("ComboBox9")->setEditText("7");
    form.findChild<QLineEdit*>("Edit3")->setText("350");
    const Texts chinese = Everything();
    // Makes sure that decoding really reached the label; otherwise the comparison below could pass
    // with nothing translated there.
    ASSERT_EQ(chinese.at("Label47"), "相位异常");
    EXPECT_TRUE(form.findChild<QAction*>("N6")->isChecked());
    EXPECT_FALSE(form.findChild<QAction*>("English1")->isChecked());

    form.findChild<QAction*>("English1")->trigger();
    const Texts english = Everything();
    // The loop below looks up each English place in the Chinese map with at(), which throws if the
    // place is not there.
    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [where, text] : english) {
        if (IsException(where)) {
            EXPECT_EQ(text, chinese.at(where)) << where.toStdString();
            continue;
        }
        EXPECT_FALSE(HasChinese(text)) << where.toStdString() << ": " << text.toStdString();
        // A text without Chinese, such as a number, may stay the same. One that had Chinese must
        // have changed.
        if (HasChinese(chinese.at(where))) {
            EXPECT_NE(text, chinese.at(where)) << where.toStdString();
        }
    }
    // Being free of Chinese is not enough, since an empty or misplaced text would pass as well.
    // These samples pin the exact words for a title, buttons, box items, decoded values, a tooltip
    // and the About window.
    const std::pair<QString, QString> samples[] = {
        {"Tmainform title", "VELTRO-9 BLDC Motor Driver Configuration Tool V2.33"},
        {"Button9", "Read"}, {"Button10", "Write"}, {"Button5", "Open port"},
        {"ComboBox5 shows", "N, 1 stop"}, {"ComboBox9 shows", "7"},
        {"Label47", "Phase fault"}, {"Label42", "High"}, {"Label33", "12.34"},
        {"Label18 tooltip", "Internal voltage (mV)"}, {"Label70", "Temp.(°C):"},
        {"About Label1", "Version: V2.33"}, {"About TForm2 title", "Software info"}};
    for (const auto& [where, text] : samples) EXPECT_EQ(english.at(where), text) << where.toStdString();
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit3")->text(), "350");
    EXPECT_TRUE(form.findChild<QAction*>("English1")->isChecked());
    EXPECT_FALSE(form.findChild<QAction*>("N6")->isChecked());
    // The choice is also stored as a number outside the form, 1 for English and 0 for Chinese, the
    // values that LanguageFromValue reads.
    EXPECT_EQ(objects.messageLanguage.load(), 1);

    form.findChild<QAction*>("N6")->trigger();
    // The whole map is compared at once, so a single text left in English or a lost entry fails
    // here.
    EXPECT_EQ(Everything(), chinese);
    EXPECT_TRUE(form.findChild<QAction*>("N6")->isChecked());
    EXPECT_FALSE(form.findChild<QAction*>("English1")->isChecked());
    EXPECT_EQ(objects.messageLanguage.load(), 0);
}

// The windows opened from the menu switch with the main window while they are open.
TEST_F(LanguageSwitching, CurveAndTrafficLogWindowsSwitchAndComeBack) {
    // The handlers are called directly, as the menu items are not under test; both windows must
    // exist before their texts can be read.
    form.LiveCurves1Click();
    form.TrafficLogItemClick();
    ASSERT_NE(form.Curves(), nullptr);
    ASSERT_NE(form.TrafficWindow(), nullptr);
    const auto texts = [&] {
        Texts all;
        for (const auto& [where, text] : TextsOf(*form.Curves())) all["Curves " + where] = text;
        for (const auto& [where, text] : TextsOf(*form.TrafficWindow())) all["Log " + where] = text;
        return all;
    };
    const Texts chinese = texts();
    form.findChild<QAction*>("English1")->trigger();
    const Texts english = texts();
    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [where, text] : english) EXPECT_FALSE(HasChinese(text)) << where.toStdString() << ": " << text.toStdString();
    EXPECT_EQ(english.at("Curves CurveForm title"), "Live curves");
    EXPECT_EQ(english.at("Log TrafficLogWindow title"), "Traffic log");
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(texts(), chinese);
}

// Triggering a checkable action can flip its mark, so choosing the active language a second time
// could leave neither item checked. Both languages are tried, and the other item must stay
// unchecked.
TEST_F(LanguageSwitching, ChoosingTheActiveLanguageAgainKeepsItChecked) {
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_TRUE(form.findChild<QAction*>("N6")->isChecked());
    form.findChild<QAction*>("English1")->trigger();
    form.findChild<QAction*>("English1")->trigger();
    EXPECT_TRUE(form.findChild<QAction*>("English1")->isChecked());
    EXPECT_FALSE(form.findChild<QAction*>("N6")->isChecked());
    EXPECT_EQ(form.findChild<QPushButton*>("Button9")->text(), "Read");
}

// The same refusal is provoked three times with a switch between, which shows that a message is
// worded when it is raised. In the expected lines the caption and the text follow each other
// without a space, hence "WarningThe".
TEST_F(LanguageSwitching, MessagesAreWordedInTheLanguageOfTheMoment) {
    form.RunHandler(&Tmainform::Button9Click);  // the port is closed
    form.findChild<QAction*>("English1")->trigger();
    form.RunHandler(&Tmainform::Button9Click);
    form.findChild<QAction*>("N6")->trigger();
    form.RunHandler(&Tmainform::Button9Click);
    EXPECT_EQ(veltro9::testing::Lines(dialogs.Taken()),
              (std::vector<std::string>{"box 警告：串口未打开！", "box WarningThe serial port is not open.",
                                        "box 警告：串口未打开！"}));
}

// Every piece of its own the window shows must fit: no caption may run past its control or out
// of its group, in either language.
void ExpectEveryTextFits(const QWidget& window) {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // isHidden() is true for a widget that is itself hidden, not for one whose parent is.
        // Controls on a tab page that is not current, or in a window that was not shown, are
        // therefore measured too; isVisible() would skip them.
        if (widget->isHidden() || widget->objectName().startsWith("qt_")) continue;
        const std::string where = widget->objectName().toStdString();
        const QFontMetrics metrics(widget->font());
        const QWidget* parent = widget->parentWidget();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << where;
            // Inside a group, clear of its frame: a caption grown to the left must not touch it.
            const int clearance = qobject_cast<const QGroupBox*>(parent) ? 3 : 0;
            // In a group box 100 px wide, the label must start at 3 or further right and its last
            // pixel may lie at 97 at most. Outside a group the limits are the parent's own edges.
            EXPECT_GE(label->x(), clearance) << where;
            EXPECT_LE(label->geometry().right(), parent->width() - clearance) << where;
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            // The size hint counts the indicator and its spacing as well as the text, so measuring
            // the text alone would be too lenient.
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << where;
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // Inside the button's frame.
            EXPECT_LE(metrics.horizontalAdvance(button->text()), button->width() - 2) << where;
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_LE(metrics.horizontalAdvance(group->title()), group->width()) << where;
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // When the tabs together need more width than the widget has, some of the titles
            // cannot be shown whole.
            EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width()) << where;
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // The room beside the arrow: the line edit's, or the style's edit field for a plain list.
            QStyleOptionComboBox option;
            // The style computes the edit field from this option, so it needs the size and state
            // of the box first.
            option.initFrom(combo);
            const int room = combo->lineEdit() ? combo->lineEdit()->width()
                                               : combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                                QStyle::SC_ComboBoxEditField, combo).width();
            // Every item is measured, not just the current one, since the operator can choose any
            // of them.
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_LE(metrics.horizontalAdvance(combo->itemText(i)), room) << where << " item " << i;
        }
    }
}

TEST_F(LanguageSwitching, EveryTextFitsItsControlInBothLanguages) {
    // Chinese comes first although it is already active, so both passes measure the layout that
    // follows a choice of language, when the labels of all pages are fitted and not just those of
    // the page shown.
    for (QAction* language : {form.findChild<QAction*>("N6"), form.findChild<QAction*>("English1")}) {
        SCOPED_TRACE(language->objectName().toStdString());
        language->trigger();
        ExpectEveryTextFits(form);
        ExpectEveryTextFits(about);
    }
}

// A page is fitted when it is first shown, in the language of the moment, without a choice of
// language before.
TEST_F(LanguageSwitching, EveryPageFitsWhenFirstShown) {
    auto* pages = form.findChild<QTabWidget*>("PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        SCOPED_TRACE(pages->tabText(i).toStdString());
        // Making the page current is what gets it fitted, so this has to come before the
        // measuring. Pages not yet visited are still waiting, which is why one page at a time is
        // handed over.
        pages->setCurrentIndex(i);
        ExpectEveryTextFits(*pages->widget(i));
    }
}

// The tuning assistant: its controls, tooltips, table headings, axis titles and what it says of a
// refusal switch with the main window, come back, and fit in both languages.
TEST_F(LanguageSwitching, TuningAssistantSwitchesComesBackAndFits) {
    form.findChild<QAction*>("TuningAssistant1")->trigger();
    TuningAssistant* tuning = form.Tuning();
    ASSERT_NE(tuning, nullptr);
    const auto texts = [&] {
        // Nothing read yet: "还原" says so under the buttons; a step with the port closed says that.
        tuning->findChild<QPushButton*>(QStringLiteral("RestoreButton"))->click();
        // Kept at once, because the step below replaces the status text with its own refusal.
        const QString restoreRefused = tuning->StatusText();
        tuning->findChild<QPushButton*>(QStringLiteral("StepButton"))->click();
        // Lets whatever the click has queued run, so that the refusal is in place before the texts
        // are collected.
        QCoreApplication::processEvents();
        Texts all = TextsOf(*tuning);
        all["restore refused"] = restoreRefused;
        auto* table = tuning->findChild<QTableWidget*>(QStringLiteral("RunTable"));
        // Table headings are items and not QObjects, so TextsOf cannot find them and they are
        // added by column number.
        for (int c = 0; c < table->columnCount(); ++c)
            all["heading " + QString::number(c)] = table->horizontalHeaderItem(c)->text();
        auto* chart = tuning->findChild<QChartView*>(QStringLiteral("ChartView"))->chart();
        // The side on which an axis stands serves as its key, because its title changes with the
        // language.
        for (QAbstractAxis* axis : chart->axes()) all["axis " + QString::number(int(axis->alignment()))] = axis->titleText();
        // Dialog texts are keyed by their own words. Between the languages they count just towards
        // the size of the map; after the return to Chinese they must match word for word.
        for (const auto& shown : dialogs.Taken()) all["said " + shown.text] = shown.text;
        return all;
    };
    const Texts chinese = texts();
    ExpectEveryTextFits(*tuning);
    // Remembered before the switch, to show later that the same remark returns in Chinese.
    const QString saidLast = tuning->StatusText();
    ASSERT_FALSE(saidLast.isEmpty()) << "the step with the port closed was refused under the buttons";
    form.findChild<QAction*>("English1")->trigger();
    // What the window said last stays said, in the new language.
    EXPECT_EQ(tuning->StatusText(), "The serial port is not open.");
    // The label on the window must follow the stored status, or the operator would go on seeing
    // the old language.
    EXPECT_EQ(tuning->findChild<QLabel*>(QStringLiteral("StatusLabel"))->text(), tuning->StatusText());
    const Texts english = texts();
    ExpectEveryTextFits(*tuning);
    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [where, text] : english) EXPECT_FALSE(HasChinese(text)) << where.toStdString() << ": " << text.toStdString();
    EXPECT_EQ(english.at("TuningAssistant title"), "Tuning assistant");
    EXPECT_EQ(english.at("restore refused"), "No gains have been read yet; nothing to restore.");
    EXPECT_EQ(form.findChild<QAction*>("TuningAssistant1")->text(), "Tuning assistant");
    form.findChild<QAction*>("N6")->trigger();
    // Checked before texts() runs again, since its clicks would produce a fresh remark and hide
    // one that had not been translated back.
    EXPECT_EQ(tuning->StatusText(), saidLast);
    EXPECT_EQ(texts(), chinese);
}

// Fault and mode codes, with room for the fallbacks above each table, in both languages: whole in
// their labels (a shorter form of the translation where the full one does not fit), the full
// wording in full words in the tooltip and for a screen reader.
TEST_F(LanguageSwitching, EveryLiveStatusWordingIsShownWholeWithItsFullWordingBeside) {
    struct Wordings {
        uint32_t address;
        QLabel* label;
        // Gives the Chinese source wording of a code, which is also the key for looking up the
        // translation.
        const char* (*text)(uint16_t);
        // Codes from 0 up to but not including this number are tried.
        uint16_t codes;
    };
    const Wordings tables[] = {
        {11, form.findChild<QLabel*>("Label47"), veltro9::FaultText, 20},
        {19, form.findChild<QLabel*>("Label20"), veltro9::ModeText, 35},
        {14, form.findChild<QLabel*>("Label42"), [](uint16_t code) { return code ? "高" : "低"; }, 2}};
    // Finds shortened words standing alone, or a full stop at the end, which marks an
    // abbreviation. The full wording may contain neither; the shorter forms may.
    const QRegularExpression abbreviation(QStringLiteral("\\b(SL|OL|CL|comm|overcurr|params|I)\\b|\\.$"));
    for (const char* language : {"N6", "English1"}) {
        form.findChild<QAction*>(language)->trigger();
        const bool english = std::string(language) == "English1";
        for (const Wordings& table : tables) {
            // In a group 200 px wide, a label starting at 120 has 200 - 120 - 3 = 77 px for its
            // text.
            const int room = table.label->parentWidget()->width() - table.label->x() - 3;  // clear of the frame
            for (uint16_t code = 0; code < table.codes; ++code) {
                const char* source = table.text(code);
                // One translation can hold several lengths of the same wording, separated by the
                // character U+009C, with the full one first. Without a separator the list has a
                // single entry, which is then both the full and the shown form.
                const QStringList forms = QCoreApplication::translate(veltro9::kWordingContext, source).split(QChar(0x9C));
                const QString& full = forms.constFirst();
                // The equality works both ways: Chinese must be there under N6 and must be gone
                // under English1, so a code without a translation fails.
                EXPECT_EQ(HasChinese(full), !english) << source;
                EXPECT_FALSE(abbreviation.match(full).hasMatch()) << source << ": " << full.toStdString();
                Decode(table.address, code);
                const QString shown = table.label->text();
                EXPECT_EQ(table.label->toolTip(), full) << source;
                EXPECT_EQ(table.label->accessibleName(), full) << source;
                // The label must show one of the forms exactly; a wording shortened with an
                // ellipsis or cut off is not in the list.
                EXPECT_TRUE(forms.contains(shown)) << language << " " << source << ": " << shown.toStdString() << " is cut";
                EXPECT_LE(QFontMetrics(table.label->font()).horizontalAdvance(shown), room) << source;
            }
        }
    }
}

// English captions that end in ":" keep a gap before their values; Chinese ones stay as designed.
TEST_F(LanguageSwitching, RightAlignedCaptionsKeepAGapBeforeTheirValues) {
    form.findChild<QAction*>("English1")->trigger();
    // A value is needed in the label beside the caption, and "None" is a short one that can be
    // told apart at once.
    Decode(11, 0);  // "None"
    ASSERT_EQ(form.findChild<QLabel*>("Label47")->text(), "None");
    const QLabel* caption = nullptr;
    // The caption is found by its English text among the labels of the same parent, so a change of
    // that translation must be followed here.
    for (QLabel* label : form.findChild<QLabel*>("Label47")->parentWidget()->findChildren<QLabel*>())
        if (label->text() == "Fault:") caption = label;
    ASSERT_NE(caption, nullptr);
    // The indent holds right-aligned text off the right edge. With an edge at 99 and an indent of
    // 4 the text ends at 95, so the value must start at 98 or later.
    const int captionEnds = caption->geometry().right() - caption->indent();
    EXPECT_GE(form.findChild<QLabel*>("Label47")->x() - captionEnds, 3) << "\"Fault:\" ends right before \"None\"";
    form.findChild<QAction*>("N6")->trigger();
    // A negative indent is the default of QLabel, so the gap given to the English caption must
    // have been taken away again.
    EXPECT_EQ(caption->indent(), -1);
}

// ---- every message, with the English the product gives it

struct MessageRow {
    Msg id;
    const char* english;
};
// The wording is written out here a second time, so a translation cannot change without this table
// being changed too. Placeholders such as %1 stay in the texts, because MessageText is called
// without anything to fill them.
const MessageRow kEnglishMessages[] = {
    {Msg::PortOpenFailed,
     "Cannot open the serial port. Check that it exists and that no other program is using it."},
    {Msg::PortLineFailed, "Cannot set the serial port's baud rate and parity."},
    {Msg::PortTimeoutsFailed, "Cannot set the serial port's time-outs."},
    {Msg::PortReceiveFailed, "Cannot set up receiving on the serial port."},
    {Msg::PortCloseFailed, "Cannot close the serial port."},
    {Msg::ThreadCreateFailed, "Cannot start the worker thread."},
    {Msg::PortNotOpen, "The serial port is not open."},
    {Msg::WriteSucceeded, "Parameters written."},
    {Msg::CommTimeout, "No answer from the driver (time-out)."},
    {Msg::CommInterrupted, "Link lost"},
    {Msg::CrcError, "A reply failed its checksum (CRC error)."},
    {Msg::ReplyLengthError, "A reply did not carry the registers asked for (wrong length)."},
    {Msg::DeviceReplyError, "The driver's reply is not what was asked for."},
    {Msg::LoadFailed, "Cannot load the parameters."},
    {Msg::LoadSucceeded, "Parameters loaded."},
    {Msg::BackupFailed, "Cannot save the backup."},
    {Msg::BackupSucceeded, "Backup saved."},
    {Msg::AdapterEchoes, "The serial adapter gives back every request it sends (a half-duplex RS-485 adapter whose receiver stays on); the echo is skipped and the link works as usual."},
    {Msg::BackupPagesUnreadReadFirst, "These pages have been neither read from the driver nor loaded from a backup file: %1.\nRead them first, then save the backup?"},
    {Msg::BackupPagesUnreadSaveAnyway, "These pages have been neither read from the driver nor loaded from a backup file: %1.\nThe serial port is closed, so they cannot be read. Save the backup with what the pages show now?"},
    {Msg::CaptionWarning, "Warning"},
    {Msg::CaptionTips, "Information"},
    {Msg::OpenPortCaption, "Open port"},
    {Msg::ClosePortCaption, "Close port"},
    {Msg::CancelConnectingCaption, "Cancel connecting"},
    {Msg::LoadFailedTooLarge, "Cannot load the parameters: the file is too large (over 64 KB) to be a parameter backup."},
    {Msg::LoadFailedNotBackup, "Cannot load the parameters: not a parameter backup file."},
    {Msg::LoadFailedUnreadable, "Cannot load the parameters: cannot read the file: %1."},
    {Msg::FileNotWritten, "Cannot write the file \"%1\": %2"},
    {Msg::LoadFailedRefusedValues, "Parameter loading failed: the driver does not take these values:\n%1"},
    {Msg::LoadMissingKeys,
     "The backup file lacks these parameters:\n%1\nThey will stay as they are. Load the other parameters?"},
    {Msg::WriteAllDone, "All parameters written and read back unchanged."},
    {Msg::WriteAllDiffers, "All parameters written, but the read-back differs on: %1."},
    {Msg::WriteAllLineMoved,
     "The RS-485 parameters moved the driver to another address or line setting; they were not read back."},
    {Msg::WriteAllStopped, "Writing all parameters stopped (%1).\nWritten: %2\nNot written: %3"},
    {Msg::StopTimeout, "no answer from the driver"},
    {Msg::StopDeviceError, "the driver's reply is not what was asked for"},
    {Msg::StopCrcError, "a reply failed its checksum"},
    {Msg::StopReplyLength, "a reply did not carry the registers asked for"},
    {Msg::StopPortClosed, "serial port closed"},
    {Msg::WriteAllBroadcast, "Device address 0 (broadcast) gets no replies to read back: all parameters cannot be written."},
    {Msg::WriteAllLinkQuestion,
     "The backup file's link settings differ from the driver's: %1.\nWrite them to the driver too? “No” keeps the "
     "driver's own address, line settings and CAN node id."},
    {Msg::LinkChangeAddress, "address %1 → %2"},
    {Msg::LinkChangeBaud, "baud rate %1 → %2"},
    {Msg::LinkChangeCheck, "parity %1 → %2"},
    {Msg::LinkChangeCanId, "CAN node id %1 → %2"},
    {Msg::StopAddressTaken, "a device already answers at address %1; the driver's address was not changed"},
    {Msg::StopAddressOutOfRange, "address %1 is not from 1 to 247; the driver's address was not changed"},
    {Msg::WriteAllLinkChanged, "The driver's link settings changed: %1."},
    {Msg::NoneListed, "none"},
    {Msg::FieldNotInteger, "%1: \"%2\" is not a whole number; enter one, for example %3"},
    {Msg::FieldNotNumber, "%1: \"%2\" is not a number; enter one, for example %3"},
    {Msg::FieldTooLarge, "%1: \"%2\" is too large to send; enter for example %3"},
    {Msg::FieldPhaseText, "%1: \"%2\" is not six different digits; enter six, for example %3"},
    {Msg::MotorTurnsOnClose, "The motor is running. Stop it before closing?"},
    {Msg::StopButton, "Stop"},
    {Msg::LeaveRunningButton, "Leave running"},
    {Msg::CancelButton, "Cancel"},
    {Msg::LinkGuardOff, "The driver's RS-485 link-loss stop is 0 (off): if this program stops talking to it, the motor "
                        "keeps turning. Set it to 1 s for this connection? The driver's own value is put back when the "
                        "port closes."},
    {Msg::LinkGuardSetButton, "Set 1 s"},
    {Msg::LinkGuardNotNowButton, "Not now"},
    {Msg::LinkGuardNeverButton, "Don't ask again"},
    {Msg::JournalPending, "The last run did not finish and left a driver changed:\n%1\nPut the words back?"},
    {Msg::JournalPutBackButton, "Put back"},
    {Msg::JournalKeepButton, "Later"},
    {Msg::JournalPutBack, "The words are back on the driver and read back the same."},
    {Msg::JournalNotPutBack, "The words could not be put back (%1); the record is kept."},
};

TEST(Messages, EveryMessageHasItsChineseTextAndItsEnglishTwin) {
    // Stops the test when a message was added or removed on one side only. The order of the rows
    // does not matter, as each is looked up by its id.
    ASSERT_EQ(std::size(kEnglishMessages), std::size(kMessages)) << "a message without its English here";
    LanguageSwitch language;
    for (const auto& row : kMessages) {
        EXPECT_TRUE(HasChinese(MessageText(row.id))) << row.source;
        // Chinese is the source language, so without a translation the text must come out exactly
        // as it stands in kMessages.
        EXPECT_EQ(MessageText(row.id), QString::fromUtf8(row.source));
    }
    ASSERT_TRUE(language.Apply(Language::English));
    for (const MessageRow& row : kEnglishMessages) EXPECT_EQ(MessageText(row.id), row.english) << row.english;
    // Going back must bring the source texts again, not merely stop further translation.
    ASSERT_TRUE(language.Apply(Language::Chinese));
    EXPECT_EQ(MessageText(Msg::PortNotOpen), "串口未打开！");
}

// The fields' names in messages: every field that is written has one, with its English.
TEST(Messages, EveryWrittenFieldHasACaptionWithItsEnglishTwin) {
    LanguageSwitch language;
    ASSERT_TRUE(language.Apply(Language::English));
    for (const veltro9::RegisterRow& row : veltro9::kRegisterMap) {
        // Rows that do not start a field are passed over; the caption is asked for where the field
        // begins.
        if (!row.StartsField()) continue;
        EXPECT_TRUE(HasChinese(QString::fromUtf8(row.caption))) << row.key;
        const QString english = QCoreApplication::translate("Fields", row.caption);
        // translate() returns the source text when it finds no translation. A caption without
        // English therefore comes back in Chinese and is caught by HasChinese, not by the check
        // for an empty text.
        EXPECT_FALSE(english.isEmpty() || HasChinese(english)) << row.key;
    }
    ASSERT_TRUE(language.Apply(Language::Chinese));
}

// With the port open: the port button, an announcement handed over by the receive notification,
// a reply that fails its check.
class LanguageWithOpenPort : public veltro9::testing::WindowWithOpenPort {};

TEST_F(LanguageWithOpenPort, PortButtonAndMessagesFollowTheSwitch) {
    form.findChild<QAction*>("English1")->trigger();
    // The port is already open when the test begins, so the button offers to close it, and the
    // switch must keep that state while changing the words.
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "Close port");

    // Button14Click takes its values from these fields, so they get numbers that can be sent; a
    // refusal here would put another message in the list.
    for (auto [field, text] : {std::pair{form.findChild<QLineEdit*>("Edit29"), "1"},
                               {form.findChild<QLineEdit*>("Edit30"), "0.1"},
                               {form.findChild<QLineEdit*>("Edit21"), "0"}})
        field->setText(text);
    Run(&Tmainform::Button14Click);
    // The Modbus answer to a write of several registers: device 1, function 0x10, first register
    // 0x004A, six registers, then the checksum. It confirms the write and brings up the success
    // message.
    Arrive(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    Process();
    Tick(60);  // past the write window
    Run(&Tmainform::Button7Click);
    std::vector<uint8_t> badCrc = WithCrc({0x01, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8});
    // Flipping every bit of the last byte spoils the checksum and nothing else: the device, the
    // function and the length still suit a read of three registers, so the checksum is what gets
    // refused.
    badCrc.back() ^= 0xFF;
    Arrive(badCrc);
    Process();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"box InformationParameters written.",
                                                    "box WarningA reply failed its checksum (CRC error)."}));

    // A field refused in the window's language.
    Tick(60);
    // An empty field is refused before anything is sent, and the message has to name the field,
    // quote the empty text and give an example, all in English.
    form.findChild<QLineEdit*>("Edit6")->clear();
    Run(&Tmainform::Button10Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box WarningRated current (A): \"\" is not a number; enter one, for example 1.50"});

    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "关闭串口");
    Run(&Tmainform::Button5Click);
    // Closing the port after the switch back shows that the button takes its new caption from the
    // language of the moment as well.
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "打开串口");
}

// The windows opened from the menu with everything they can say: their controls, the chart's
// axes and legend, the cursor readout, the rate note, the log's lines, the file filters, the
// files they write and the messages of a refused save; in English no Chinese is left, and back in
// Chinese the texts are as before.
TEST_F(LanguageWithOpenPort, CurvesAndLogSayEverythingInTheLanguageOfTheMoment) {
    form.LiveCurves1Click();
    form.TrafficLogItemClick();
    CurveForm& curves = *form.Curves();
    TrafficLogWindow& log = *form.TrafficWindow();
    // With the timer stopped the window asks for nothing by itself, so the one read below is the
    // only source of samples and log lines.
    if (auto* timer = curves.findChild<QTimer*>(QStringLiteral("ReadTimer"))) timer->stop();
    Run(&Tmainform::Button8Click);
    // Sixteen registers, each holding 1, answer the read and give the curves a sample on which the
    // cursor can be placed.
    Arrive(veltro9::testing::ReadReply(std::vector<uint16_t>(16, 1)));
    Process();
    // Puts a time-out into the log, a line that the exchange above does not produce.
    form.Traffic().RecordTimeout();
    curves.findChild<QPushButton*>(QStringLiteral("PauseButton"))->click();
    curves.PlaceCursor(0);
    QTemporaryDir folder;

    // Everything said, by where it was said.
    const auto sayings = [&] {
        // Called once for each snapshot, and it acts as well as reads: it sets the rate, saves
        // files and empties the dialogs. The steps must stay the same from call to call, because
        // messages are keyed by their order.
        Texts said;
        for (const auto& [where, text] : TextsOf(curves)) said["curves " + where] = text;
        for (const auto& [where, text] : TextsOf(log)) said["log " + where] = text;
        auto* chart = curves.findChild<QChartView*>(QStringLiteral("ChartView"))->chart();
        for (QAbstractAxis* axis : chart->axes()) said["axis " + QString::number(int(axis->alignment()))] = axis->titleText();
        // A series is keyed by its name, so in the other language its entry has another key; the
        // check after the return finds it again under the Chinese one.
        for (QAbstractSeries* series : chart->series()) said["legend " + series->name()] = series->name();
        said["cursor readout"] = curves.CursorText();
        const QStringList lines = log.ShownTexts();
        for (int i = 0; i < lines.size(); ++i) said["log line " + QString::number(i)] = lines[i];
        // The rate note, after a rate the line cannot carry.
        objects.usart.BaudCode = 12;
        // From the second call on the box already holds this value and reports no change, so the
        // note in the new language has to come from the switch itself.
        curves.findChild<QSpinBox*>(QStringLiteral("RateBox"))->setValue(20);
        said["rate note"] = curves.findChild<QLabel*>(QStringLiteral("RateNote"))->text();
        // The files: a CSV, a log, and both refused over a folder.
        const QString csv = folder.filePath("c.csv"), txt = folder.filePath("l.txt");
        // The first two saves must succeed, so that their files can be read below. The last two
        // are given a folder in place of a file and must each be refused with a message.
        for (const auto& [button, path] : {std::pair{curves.findChild<QPushButton*>(QStringLiteral("CsvButton")), csv},
                                          {log.SaveButton, txt}, {curves.findChild<QPushButton*>(QStringLiteral("CsvButton")), folder.path()},
                                          {log.SaveButton, folder.path()}}) {
            // The answer has to be ready before the click, which opens the file dialog and takes
            // it.
            dialogs.AnswerFileDialog(path);
            button->click();
        }
        for (const QString& path : {csv, txt}) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QStringList fileLines = QString::fromUtf8(file.readAll()).split('\n');
            // The first three lines are enough to cover the headings; a shorter file gives as many
            // as it has.
            for (int i = 0; i < std::min<qsizetype>(fileLines.size(), 3); ++i)
                said[QFileInfo(path).fileName() + " line " + QString::number(i)] = fileLines[i];
        }
        for (const auto& question : dialogs.TakenFileQuestions()) {
            said["filter " + question.filter] = question.filter;
            said["file dialog " + question.title] = question.title;
        }
        const auto shown = dialogs.Taken();
        // Numbered in the order they were raised, so "message 0" is the refused save of the
        // curves.
        for (size_t i = 0; i < shown.size(); ++i) {
            // A path does not change with the language.
            said["message " + QString::number(i)] = QString(shown[i].text).remove(folder.path());
            said["caption " + QString::number(i)] = shown[i].caption;
        }
        return said;
    };
    const Texts chinese = sayings();
    // The first seven characters are the fixed wording up to the opening quotation mark; the path
    // and the reason behind it are left out.
    EXPECT_EQ(chinese.at("message 0").left(7), "无法写入文件“");
    EXPECT_EQ(chinese.at("caption 0"), "警告：");
    EXPECT_EQ(chinese.at("filter CSV 文件 (*.csv)"), "CSV 文件 (*.csv)");
    EXPECT_EQ(chinese.at("file dialog 保存曲线数据"), "保存曲线数据");
    EXPECT_EQ(chinese.at("file dialog 保存通讯记录"), "保存通讯记录");
    EXPECT_TRUE(chinese.at("c.csv line 1").startsWith("时间(s),时刻,速度(RPM),")) << chinese.at("c.csv line 1").toStdString();
    EXPECT_TRUE(chinese.at("l.txt line 0").startsWith("通讯记录，保存于 ")) << chinese.at("l.txt line 0").toStdString();

    form.findChild<QAction*>("English1")->trigger();
    const Texts english = sayings();
    EXPECT_EQ(english.size(), chinese.size());
    for (const auto& [where, text] : english)
        EXPECT_FALSE(HasChinese(text)) << where.toStdString() << ": " << text.toStdString();
    EXPECT_TRUE(english.at("c.csv line 0").startsWith("\"Live curves, ")) << english.at("c.csv line 0").toStdString();
    EXPECT_TRUE(english.at("c.csv line 1").startsWith("Time (s),Local time,Speed (RPM),"));
    EXPECT_EQ(english.at("caption 0"), "Warning");

    form.findChild<QAction*>("N6")->trigger();
    const Texts back = sayings();
    for (const auto& [where, text] : chinese) {
        if (where.contains("line") || where == "cursor readout") continue;  // times and samples move on
        // A message's reason is the system's, in whatever language Qt has for it.
        const auto ours = [&](const QString& said) { return where.startsWith("message") ? said.section("：", 0, 0) : said; };
        // A message is cut at its first fullwidth colon, so just the program's own words before
        // the reason are compared; other texts are compared whole.
        EXPECT_EQ(ours(back.at(where)), ours(text)) << where.toStdString();
    }
}

// ---- a translation that cannot be used, a language value that is not ours

struct BrokenTranslation {
    const char* name;
    // An empty QByteArray makes a file without content, which is a different case from having no
    // file.
    std::optional<QByteArray> file;  // nullopt: no file at all
};
void PrintTo(const BrokenTranslation& row, std::ostream* out) { *out << row.name; }

// The first 64 bytes begin like a real translation but lack the rest, so a check of the beginning
// alone would accept them. If the resource cannot be opened the result is empty and the row
// repeats the "empty" case.
QByteArray StartOfTheRealTranslation() {
    QFile real(":/i18n/veltro9_en.qm");
    return real.open(QIODevice::ReadOnly) ? real.read(64) : QByteArray();
}

class TranslationUnusable : public ::testing::TestWithParam<BrokenTranslation> {};

TEST_P(TranslationUnusable, LeavesTheTextsChinese) {
    QTemporaryDir folder;
    if (GetParam().file) {
        // The file closes at the end of this block, so its bytes are written out before
        // LanguageSwitch looks into the folder.
        QFile file(folder.filePath("veltro9_en.qm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*GetParam().file);
    }
    LanguageSwitch language(folder.path());
    // A failed switch must show in three places: Apply returns false, the current language stays
    // Chinese, and messages keep their source text.
    EXPECT_FALSE(language.Apply(Language::English));
    EXPECT_EQ(language.Current(), Language::Chinese);
    EXPECT_EQ(MessageText(Msg::PortNotOpen), "串口未打开！");
}

INSTANTIATE_TEST_SUITE_P(Files, TranslationUnusable,
                         ::testing::Values(BrokenTranslation{"missing", std::nullopt},
                                           BrokenTranslation{"empty", QByteArray()},
                                           BrokenTranslation{"not_a_translation", QByteArray("[USART_PARA]\n")},
                                           BrokenTranslation{"cut_short", StartOfTheRealTranslation()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageValue, OnlyOurValuesNameALanguage) {
    // Any value but 1 means Chinese, negative ones included. 256 + 1 is there because its lowest
    // byte is 1: a conversion that kept just eight bits would take it for English.
    const std::pair<int32_t, Language> values[] = {{0, Language::Chinese}, {1, Language::English},
                                                    {2, Language::Chinese}, {-1, Language::Chinese},
                                                    {256 + 1, Language::Chinese}};
    for (const auto& [value, language] : values) EXPECT_EQ(LanguageFromValue(value), language) << value;
}

}  // namespace
