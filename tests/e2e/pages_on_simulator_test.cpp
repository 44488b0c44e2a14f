// The driver's data on the window's pages, against veltro9-sim: what each read button shows is
// what the simulator holds (put there by a separate Modbus master), what each "设    置" button
// writes the simulator keeps, and the motor commands move the simulated motor.

#include <QTabBar>

#include <utility>

#include "backup/backup_file.h"
#include "window_on_simulator.h"

namespace {

using namespace veltro9::e2e;
using veltro9::sim::test::Master;
using veltro9::testing::Seen;
using veltro9::testing::SeenInAll;
using Registers = std::vector<uint16_t>;

// Puts what the operator would enter: a text, a combo box's item by its text, a check mark.
void Enter(Tmainform& form, const Seen& entries) {
    for (const auto& [name, value] : entries) {
        QWidget* control = form.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(control, nullptr) << name;
        const QString text = QString::fromStdString(value);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setCurrentIndex(combo->findText(text));
            ASSERT_GE(combo->currentIndex(), 0) << name << " has no item " << value;
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            check->setChecked(value == "[x]");
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(text);
        }
    }
}

// Forgets what a page shows, so that only a reply can fill it again.
void Blank(Tmainform& form, const Seen& entries) {
    for (const auto& [name, value] : entries) {
        QWidget* control = form.findChild<QWidget*>(QString::fromStdString(name));
        if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(-1);
        else if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value != "[x]");
        else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(name == "Edit17" ? "9" : "");
    }
}

struct Page {
    const char* name;
    const char* sheet;  // the controls by their names
    const char* read;
    const char* write;
    uint16_t start;
    Registers registers;  // put into the simulator
    Seen seen;            // what the read shows of them
};

// Values apart from the simulator's factory settings, so that a read that changed nothing fails.
const Page kPages[] = {
    {"Motor",
     "TabSheet2",
     "Button9",
     "Button10",
     40,
     {1234, 0, 2500, 0xFFFF, 0xFF38, 7, 0x0302, 0x0104, 0x0506, 0, 3, 1500, 1400, 15, 25, 1, 1, 250},
     {{"Edit6", "12.34"},
      {"Edit12", "2500"},
      {"Edit8", "-200"},
      {"Edit17", "7"},
      {"Edit37", "2,3,4,1,6,5"},
      {"ComboBox8", "未学习"},
      {"ComboBox3", "小惯性负载"},
      {"Edit4", "1500"},
      {"Edit14", "1400"},
      {"Edit19", "15"},
      {"Edit20", "25"},
      {"ComboBox9", "紧急停止"},
      {"ComboBox10", "急停换向"},
      {"Edit22", "2.50"}}},
    {"System",
     "TabSheet3",
     "Button11",
     "Button12",
     64,
     {1500, 2550, 3000, 200, 3100, 300, 48, 18, 0},
     {{"Edit28", "1500"},
      {"Edit9", "25.50"},
      {"Edit7", "3000"},
      {"Edit5", "200"},
      {"Edit13", "3100"},
      {"Edit11", "300"},
      {"Edit10", "48"},
      {"Edit54", "18"},
      {"CheckBox2", "[ ]"}}},
    {"Pid",
     "TabSheet4",
     "Button13",
     "Button14",
     74,
     {0, 0x4000, 0, 0x0CCD, 1, 0x8000},
     {{"Edit29", "0.500"}, {"Edit30", "0.100"}, {"Edit21", "3.000"}}},
    {"Rs485",
     "TabSheet5",
     "Button2",
     "Button3",
     80,
     {3, 1, 1, 2},
     {{"Edit27", "3"}, {"Edit53", "1"}, {"ComboBox11", "19200"}, {"ComboBox12", "奇+1停止位"}}},
    {"Can",
     "TabSheet5",
     "Button6",
     "Button15",
     84,
     {1, 42, 8, 1, 250, 7},
     {{"ComboBox6", "CANopen"},
      {"Edit16", "42"},
      {"ComboBox4", "250kbps"},
      {"ComboBox7", "自启动"},
      {"Edit18", "250"},
      {"Edit15", "7"}}},
};

// What the pages' fields are set to for a write: other values again, each in the form a read
// shows it, so that the read-back must give the same text.
const Seen kWrittenEntries[] = {
    {{"Edit6", "7.25"}, {"Edit12", "4000"}, {"Edit8", "-50"}, {"Edit17", "5"}, {"Edit37", "6,5,4,3,2,1"},
     {"ComboBox8", "已学习"}, {"ComboBox3", "重载"}, {"Edit4", "800"}, {"Edit14", "700"}, {"Edit19", "10"},
     {"Edit20", "12"}, {"ComboBox9", "自由停止"}, {"ComboBox10", "正常换向"}, {"Edit22", "0.75"}},
    {{"Edit28", "900"}, {"Edit9", "12.50"}, {"Edit7", "2800"}, {"Edit5", "150"}, {"Edit13", "2900"},
     {"Edit11", "250"}, {"Edit10", "50"}, {"Edit54", "20"}, {"CheckBox2", "[x]"}},
    {{"Edit29", "1.250"}, {"Edit30", "0.050"}, {"Edit21", "600.000"}},
    {{"Edit27", "9"}, {"Edit53", "1"}, {"ComboBox11", "57600"}, {"ComboBox12", "无+2停止位"}},
    {{"ComboBox6", "CAN"}, {"Edit16", "5"}, {"ComboBox4", "500kbps"}, {"ComboBox7", "预启动"},
     {"Edit18", "100"}, {"Edit15", "4"}},
};

class PagesOnSimulator : public WindowOnSimulator {
protected:
    // Puts the values into the simulator through a master of its own, before the window opens.
    void PutIntoSimulator(uint16_t start, const Registers& values) {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(start, values)) << "register " << start << ": " << master.LastError();
    }

    void ShowPageWithoutReading(const char* sheet) {
        if (form->findChild<QCheckBox*>("CheckBox3")->isChecked()) Click(form->findChild<QCheckBox*>("CheckBox3"));
        form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>(sheet));
    }

    // A read by the button, waited for until its reply has been shown.
    void ReadAndWait(QPushButton* button) {
        ASSERT_NO_FATAL_FAILURE(PressRead(button));
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); })) << "no reply";
    }

    void ClickTab(QWidget* page) {
        QTabBar* bar = form->findChild<QTabWidget*>("PageControl1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(form->findChild<QTabWidget*>("PageControl1")->indexOf(page)).center());
    }
};

TEST_F(PagesOnSimulator, ReadButtonsShowWhatTheDriverHolds) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptDeviceId), "77", Opt(veltro9::sim::kOptFirmware),
                                            "2.50", Opt(veltro9::sim::kOptMaxCurrent), "12.34"}));
    for (const Page& page : kPages) ASSERT_NO_FATAL_FAILURE(PutIntoSimulator(page.start, page.registers));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());

    ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>("Button7")));
    const Seen identity = {{"Label28", "77"}, {"Label29", "V2.50"}, {"Label30", "12.34"}};
    EXPECT_EQ(SeenInAll(*form, identity), identity);
    ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>("Button8")));
    const Seen standing = {{"Label34", "0"}, {"Label47", "无"}, {"Label68", kSupplyVolts}, {"Label33", "0.00"}};
    EXPECT_EQ(SeenInAll(*form, standing), standing);

    for (const Page& page : kPages) {
        ShowPageWithoutReading(page.sheet);
        ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>(page.read))) << page.name;
        EXPECT_EQ(SeenInAll(*form, page.seen), page.seen) << page.name;
    }
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

TEST_F(PagesOnSimulator, EachPageWrittenIsKeptByTheDriverAndReadsBackUnchanged) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    for (size_t i = 0; i < std::size(kPages); ++i) {
        const Page& page = kPages[i];
        const Seen& entries = kWrittenEntries[i];
        ShowPageWithoutReading(page.sheet);
        // The page is read first, as an operator does, so that every field holds a value.
        ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>(page.read))) << page.name;
        ASSERT_NO_FATAL_FAILURE(Enter(*form, entries));
        form->findChild<QLineEdit*>("Edit2")->clear();
        Click(form->findChild<QPushButton*>(page.write));
        ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << page.name;
        EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：设置成功！"}) << page.name;

        Blank(*form, entries);
        ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>(page.read))) << page.name;
        EXPECT_EQ(SeenInAll(*form, entries), entries) << page.name;
    }
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{}) << "one announcement per write";
}

// Words that a page's decimals cannot carry back through a number: 10.15, 0.53 and 41.37 lie
// just below their hundredths as binary fractions, Ki 0x0CCD shows as "0.100" (0x0CCC), Kp 0x4001
// as "0.500" and Kd 0x00018001 as "3.000".
const Page kWordsBeyondTheirTexts[] = {
    {"Motor",
     "TabSheet2",
     "Button9",
     "Button10",
     40,
     {1015, 0, 2500, 0xFFFF, 0xFF38, 7, 0x0302, 0x0104, 0x0506, 1, 3, 1500, 1400, 15, 25, 1, 1, 53},
     {}},
    {"System", "TabSheet3", "Button11", "Button12", 64, {1500, 4137, 3000, 200, 3100, 300, 48, 18, 1}, {}},
    {"Pid", "TabSheet4", "Button13", "Button14", 74, {0, 0x4001, 0, 0x0CCD, 1, 0x8001}, {}},
    {"Rs485", "TabSheet5", "Button2", "Button3", 80, {3, 1, 0, 0}, {}},
    {"Can", "TabSheet5", "Button6", "Button15", 84, {1, 42, 8, 1, 250, 7}, {}},
};

TEST_F(PagesOnSimulator, EveryPageReadAndWrittenWithoutAnEditLeavesTheDriverAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    for (const Page& page : kWordsBeyondTheirTexts) ASSERT_NO_FATAL_FAILURE(PutIntoSimulator(page.start, page.registers));
    for (const bool english : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
        if (english) form->findChild<QAction*>("English1")->trigger();
        for (const Page& page : kWordsBeyondTheirTexts) {
            ShowPageWithoutReading(page.sheet);
            ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>(page.read))) << page.name;
            ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
            Click(form->findChild<QPushButton*>(page.write));
            ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << page.name;
            EXPECT_EQ(Lines(dialogs.Taken()).size(), 1u) << page.name;
        }
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        Click(form->findChild<QPushButton*>("Button5"));
        ASSERT_EQ(objects.usart.PortOpen.load(), 0);
        Master master(sim->Path());
        for (const Page& page : kWordsBeyondTheirTexts)
            EXPECT_EQ(master.Read(page.start, int(page.registers.size())), page.registers)
                << page.name << (english ? " in English" : " in Chinese");
    }
}

// "设置成功！" reaches the operator before the acknowledgement's echo.
TEST_F(PagesOnSimulator, WriteIsAnnouncedBeforeItsAcknowledgementIsEchoed) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ShowPageWithoutReading("TabSheet4");
    ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>("Button13")));
    form->findChild<QLineEdit*>("Edit2")->clear();
    QString echoWhileAnnounced = "not announced";
    dialogs.whileBoxIsUp = [&] { echoWhileAnnounced = form->findChild<QLineEdit*>("Edit2")->text(); };
    Click(form->findChild<QPushButton*>("Button14"));
    ASSERT_TRUE(
        WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith("01 10 00 4A 00 06 "); }));
    EXPECT_EQ(echoWhileAnnounced, "");
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：设置成功！"});
}

TEST_F(PagesOnSimulator, ValueTheDriverRefusesIsReportedAndNotAnnounced) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ShowPageWithoutReading("TabSheet2");
    ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>("Button9")));
    form->findChild<DropDownComboBox*>("ComboBox9")
        ->setCurrentIndex(-1);  // no stop mode: sent as 65535, which the driver refuses
    form->findChild<QLineEdit*>("Edit2")->clear();
    Click(form->findChild<QPushButton*>("Button10"));
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：设备回复错误！"});
    EXPECT_TRUE(form->findChild<QLineEdit*>("Edit2")->text().startsWith("01 90 03 "))
        << form->findChild<QLineEdit*>("Edit2")->text().toStdString();
}

// ---- the motor control page

TEST_F(PagesOnSimulator, StartAndEachStopMoveTheMotorWithoutAnnouncement) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptTimeScale), "4"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    for (QRadioButton* stop :
         {form->findChild<QRadioButton*>("RadioGroup2Item0"), form->findChild<QRadioButton*>("RadioGroup2Item1"),
          form->findChild<QRadioButton*>("RadioGroup2Item2")}) {
        form->findChild<QLineEdit*>("Edit3")->setText("600");
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        Click(form->findChild<QPushButton*>("Button1"));
        EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLabel*>("Label34")->text() == "600"; }))
            << "running: " << form->findChild<QLabel*>("Label34")->text().toStdString();
        Click(stop);
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        Click(form->findChild<QPushButton*>("Button4"));
        EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLabel*>("Label34")->text() == "0"; }))
            << stop->text().toStdString() << ": " << form->findChild<QLabel*>("Label34")->text().toStdString();
    }
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

TEST_F(PagesOnSimulator, PhaseLearningIsShownWhileItRunsAndEndsWhenStopped) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    Click(form->findChild<QPushButton*>("Button16"));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLabel*>("Label20")->text() == "相序学习"; }))
        << form->findChild<QLabel*>("Label20")->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    Click(form->findChild<QPushButton*>("Button17"));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLabel*>("Label20")->text() != "相序学习"; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// ---- page entry

TEST_F(PagesOnSimulator, EnteringAPageReadsItOnlyWhileAutomaticParameterUpdateIsChecked) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    const std::pair<QWidget*, const char*> entries[] = {
        {form->findChild<QWidget*>("TabSheet2"), "01 03 00 28 00 12 45 CF "},
        {form->findChild<QWidget*>("TabSheet3"), "01 03 00 40 00 09 84 18 "},
        {form->findChild<QWidget*>("TabSheet4"), "01 03 00 4A 00 06 E4 1E "},
        {form->findChild<QWidget*>("TabSheet5"),
         "01 03 00 50 00 0A C5 DC "},  // both communication blocks in one request
        {form->findChild<QWidget*>("TabSheet1"), ""},
    };
    for (const bool checked : {false, true}) {
        if (form->findChild<QCheckBox*>("CheckBox3")->isChecked() != checked)
            Click(form->findChild<QCheckBox*>("CheckBox3"));
        for (const auto& [page, request] : entries) {
            ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
            form->findChild<QLineEdit*>("Edit1")->clear();
            ClickTab(page);
            ASSERT_EQ(form->findChild<QTabWidget*>("PageControl1")->currentWidget(), page);
            EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), checked ? request : "")
                << page->objectName().toStdString();
        }
    }
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// A tab takes no focus: the address typed last must still be the one the page is read from.
TEST_F(PagesOnSimulator, PageReadGoesToTheAddressTypedJustBeforeTheTabClick) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptAddress), "2"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    form->findChild<QLineEdit*>("Edit52")->setFocus();
    form->findChild<QLineEdit*>("Edit52")->selectAll();
    QTest::keyClicks(form->findChild<QLineEdit*>("Edit52"), "2");
    ClickTab(form->findChild<QWidget*>("TabSheet2"));
    EXPECT_TRUE(form->findChild<QLineEdit*>("Edit1")->text().startsWith("02 03 00 28 00 12 "))
        << form->findChild<QLineEdit*>("Edit1")->text().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit6")->text() == "10.00"; }))
        << "the simulator's rated current";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// ---- a backup file loaded and written to the driver

// kWrittenEntries with the driver's line settings where the link has them, so that the driver
// stays within reach after its RS-485 block is written.
std::vector<Seen> BackupEntries() {
    std::vector<Seen> entries(std::begin(kWrittenEntries), std::end(kWrittenEntries));
    entries[3] = {{"Edit27", "9"}, {"Edit53", "1"}, {"ComboBox11", "9600"}, {"ComboBox12", "无+1停止位"}};
    return entries;
}

class BackupOnSimulator : public PagesOnSimulator {
protected:
    // A backup file of `entries`, saved by the window; the pages then show the driver's values again.
    QString SaveBackupOf(const std::vector<Seen>& entries) {
        ReadEveryPage();
        for (const Seen& page : entries) Enter(*form, page);
        const QString path = work.filePath("backup.ini");
        EXPECT_EQ(form->SaveBackupFile(path), 0);
        ReadEveryPage();
        return path;
    }
    void ReadEveryPage() {
        for (const Page& page : kPages) ReadAndWait(form->findChild<QPushButton*>(page.read));
    }
    void Load(const QString& path) {
        dialogs.AnswerFileDialog(path);
        form->findChild<QAction*>("N4")->trigger();
        EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：参数加载成功！"});
    }
    // Which of the four parameter pages' tabs carry the mark of a file's values.
    std::vector<bool> Marked() const {
        std::vector<bool> marked;
        for (QWidget* page : {form->findChild<QWidget*>("TabSheet2"), form->findChild<QWidget*>("TabSheet3"),
                              form->findChild<QWidget*>("TabSheet4"), form->findChild<QWidget*>("TabSheet5")})
            marked.push_back(!form->findChild<QTabWidget*>("PageControl1")
                                  ->tabToolTip(form->findChild<QTabWidget*>("PageControl1")->indexOf(page))
                                  .isEmpty());
        return marked;
    }
};

// With "自动更新参数" checked, entering a page filled from the file must not put the driver's
// values back; "写入全部参数" then puts the file into the driver, read back by the window and
// by a master of its own.
TEST_F(BackupOnSimulator, ALoadedBackupStaysOnEveryPageAndWriteAllPutsItIntoTheDriver) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_TRUE(form->findChild<QCheckBox*>("CheckBox3")->isChecked()) << "the default";
    const std::vector<Seen> entries = BackupEntries();
    const QString path = SaveBackupOf(entries);
    ASSERT_NE(SeenInAll(*form, entries[0]), entries[0]) << "the driver must hold other values than the file";

    Load(path);
    EXPECT_EQ(Marked(), (std::vector<bool>{true, true, true, true}));
    for (QWidget* page : {form->findChild<QWidget*>("TabSheet2"), form->findChild<QWidget*>("TabSheet3"),
                          form->findChild<QWidget*>("TabSheet4"), form->findChild<QWidget*>("TabSheet5"),
                          form->findChild<QWidget*>("TabSheet1"), form->findChild<QWidget*>("TabSheet2")}) {
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        form->findChild<QLineEdit*>("Edit1")->clear();
        ClickTab(page);
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "")
            << "read on entering " << page->objectName().toStdString();
    }
    SettleAtRest();
    for (const Seen& page : entries) EXPECT_EQ(SeenInAll(*form, page), page);

    dialogs.AnswerQuestion(true);  // the file's CAN node id too
    form->findChild<QAction*>("N7")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 1; }));
    EXPECT_EQ(Lines(dialogs.Taken()),
              (std::vector<std::string>{"question 提示：备份文件的通讯设置与驱动器不同：CAN节点号 1 → 5。\n"
                                        "是否一并写入驱动器？选“否”则保留驱动器自己的地址、串口设置和CAN节点号。",
                                        "box 提示：全部参数写入成功，回读一致！\n已改变驱动器的通讯设置：CAN节点号 1 → 5。"}));
    EXPECT_EQ(Marked(), (std::vector<bool>{false, false, false, false}));
    for (const Seen& page : entries) EXPECT_EQ(SeenInAll(*form, page), page) << "as read back";

    // The driver as another master sees it holds every key of the file.
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_EQ(objects.usart.PortOpen.load(), 0);
    veltro9::RegisterImage wanted;
    ASSERT_EQ(veltro9::ReadDriverBackup(veltro9::IniFile(path.toStdString()), wanted), std::vector<std::string>{});
    Master master(sim->Path());
    for (const veltro9::RegisterBlock& block : veltro9::kBackupWrites) {
        const Registers held = master.Read(block.start, block.count);
        ASSERT_EQ(held.size(), block.count) << "R" << block.start << ": " << master.LastError();
        for (const veltro9::RegisterRow* key : veltro9::BackupOrder()) {
            if (block.Holds(key->address)) {
                EXPECT_EQ(held[key->address - block.start], wanted.Get(key->address)) << key->key;
            }
        }
    }
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// A block the driver refuses stops the run there, and the report names what was and was not written.
TEST_F(BackupOnSimulator, WriteAllStopsAtARefusedBlockAndSaysWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    const QString path = SaveBackupOf(BackupEntries());
    Registers driverSystem;  // as just read from the driver
    for (uint16_t address = 64; address < 73; ++address) driverSystem.push_back(objects.registerImage.Get(address));
    Load(path);
    form->findChild<DropDownComboBox*>("ComboBox9")
        ->setCurrentIndex(-1);  // no stop mode: sent as 65535, which the driver refuses
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    form->findChild<QAction*>("N7")->trigger();  // the question about the file's CAN node id is answered No
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 1; }));
    SettleAtRest();
    const std::vector<std::string> shown = Lines(dialogs.Taken());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "box 警告：写入全部参数已中止（设备回复错误）。\n已写入：无\n"
                        "未写入：电机参数、系统参数、PID 参数、CAN通讯、485通讯");
    EXPECT_FALSE(form->WritingAll());
    EXPECT_EQ(Marked(), (std::vector<bool>{true, true, true, true})) << "nothing written: still the file's";
    // The operator's own read, or a write of the page, ends the mark.
    ASSERT_NO_FATAL_FAILURE(ReadAndWait(form->findChild<QPushButton*>("Button11")));
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    Click(form->findChild<QPushButton*>("Button14"));
    // "设置成功！" comes before the acknowledgement itself is handled.
    EXPECT_TRUE(WaitUntil([&] { return Marked() == std::vector<bool>{true, false, false, true}; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：设置成功！"});
    Click(form->findChild<QPushButton*>("Button5"));
    EXPECT_EQ(Master(sim->Path()).Read(64, 9), driverSystem) << "nothing after the refused block was sent";
}

// A file from the driver at 7, loaded on a line where 7 is another driver: its address and line
// settings go to the driver only when the operator agrees to the question that names them, and
// only to an address where nothing answers (asked three times, a spoilt reply counted).
TEST_F(BackupOnSimulator, WriteAllKeepsTheDriversOwnLinkUnlessAgreedAndMovesItOntoNoOtherDriver) {
    const std::string question = "question 提示：备份文件的通讯设置与驱动器不同：地址 1 → 7，波特率 9600 → 19200。\n"
                                 "是否一并写入驱动器？选“否”则保留驱动器自己的地址、串口设置和CAN节点号。";
    const std::string refused = "box 警告：写入全部参数已中止（地址 7 已有设备应答，驱动器的地址未改变）。\n已写入：无\n"
                                "未写入：电机参数、系统参数、PID 参数、CAN通讯、485通讯";
    const struct {
        const char* name;
        const char* drivers;  // --address of the simulator
        const char* fileAddress;  // also what the page shows after the load, unless typed over
        const char* typed;        // nullptr, or the address typed over it
        bool agree;
        bool english;
        std::vector<uint16_t> linkAfter;  // R81, R82 of the driver the window wrote
        uint16_t systemAfter;             // its R64: the file's 900 once written, else the factory's 2000
        std::vector<std::string> shown;
    } cases[] = {
        {"not agreed", "1,7", "7", nullptr, false, false, {1, 0}, 900, {question, "box 提示：全部参数写入成功，回读一致！"}},
        {"agreed onto a driver", "1,7", "7", nullptr, true, false, {1, 0}, 2000, {question, refused}},
        {"agreed onto two drivers answering at once", "1,7,7", "7", nullptr, true, false, {1, 0}, 2000, {question, refused}},
        {"agreed onto the broadcast, typed on the page", "1,7", "7", "0", true, false, {1, 0}, 2000,
         {"question 提示：备份文件的通讯设置与驱动器不同：地址 1 → 0，波特率 9600 → 19200。\n"
          "是否一并写入驱动器？选“否”则保留驱动器自己的地址、串口设置和CAN节点号。",
          "box 警告：写入全部参数已中止（地址 0 不在 1 到 247 之间，驱动器的地址未改变）。\n已写入：无\n"
          "未写入：电机参数、系统参数、PID 参数、CAN通讯、485通讯"}},
        // Last: the window stays in English.
        {"agreed onto a free address, in English", "1,7", "9", nullptr, true, true, {9, 1}, 900,
         {"question InformationThe backup file's link settings differ from the driver's: address 1 → 9, baud rate "
          "9600 → 19200.\nWrite them to the driver too? “No” keeps the driver's own address, line settings and CAN "
          "node id.",
          "box InformationAll parameters written and read back unchanged.\nThe RS-485 parameters moved the driver "
          "to another address or line setting; they were not read back.\nThe driver's link settings changed: "
          "address 1 → 9, baud rate 9600 → 19200."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptAddress), c.drivers}));
        ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
        std::vector<Seen> entries = BackupEntries();
        entries[3] = {{"Edit27", "9"}, {"Edit53", c.fileAddress}, {"ComboBox11", "19200"}, {"ComboBox12", "无+1停止位"}};
        entries[4]["Edit16"] = "1";  // the driver's own CAN node id
        const QString path = SaveBackupOf(entries);
        Load(path);
        if (c.typed) form->findChild<QLineEdit*>("Edit53")->setText(c.typed);
        if (c.english) form->findChild<QAction*>("English1")->trigger();
        dialogs.AnswerQuestion(c.agree);
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        form->findChild<QAction*>("N7")->trigger();
        ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 1; }));
        EXPECT_EQ(Lines(dialogs.Taken()), c.shown);
        EXPECT_FALSE(form->WritingAll());
        Click(form->findChild<QPushButton*>("Button5"));
        ASSERT_EQ(objects.usart.PortOpen.load(), 0);
        EXPECT_EQ(Master(sim->Path(), c.linkAfter[0]).Read(81, 2), c.linkAfter);
        if (std::string(c.drivers) == "1,7") {
            EXPECT_EQ(Master(sim->Path(), 7).Read(81, 2), (Registers{7, 0})) << "the other driver";
        }
        EXPECT_EQ(Master(sim->Path(), c.linkAfter[0]).Read(64, 1), Registers{c.systemAfter});
        sim.reset();
    }
}

}  // namespace
