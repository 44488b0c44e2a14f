// The file menu's backup commands on the real window (not shown, so no tick runs): the pages to
// a file and back, the other lines of a file kept, every refusal leaving the file, the pages and
// RegisterImage as they were, and nothing sent on the link.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backup/backup_file.h"
#include "widgets/drop_down_combo_box.h"
#include "qstring_printer.h"
#include "window_probe.h"

namespace {

namespace fs = std::filesystem;
using Kind = RecordingDialogs::Kind;
using Texts = std::vector<std::string>;
using veltro9::testing::Seen;

// control is the widget's object name, which SetField looks up with findChild, so a renamed widget
// fails the test there. Both pointers refer to string literals, and a Field owns neither.
struct Field {
    const char* control;
    const char* value;  // as the operator sees it: an edit's text, a combo box's item, a check mark
};

// Every field of the four pages, with texts as a load shows them, so that a round trip gives
// them back. The file these make is tests/fixtures/backup/written_from_scratch.ini.
const std::vector<Field> kPages = {
    {"Edit6", "12.50"},        {"Edit12", "3000"},       {"Edit4", "100"},          {"Edit14", "200"},
    {"Edit17", "4"},           {"Edit37", "1,2,3,4,5,6"}, {"ComboBox8", "已学习"},   {"Edit8", "-5"},
    {"ComboBox3", "大惯性负载"}, {"ComboBox9", "自由停止"}, {"Edit19", "10"},          {"Edit20", "20"},
    {"ComboBox10", "急停换向"}, {"Edit22", "1.50"},       {"Edit28", "500"},         {"Edit9", "30.25"},
    {"Edit5", "100"},          {"Edit7", "3300"},        {"Edit11", "200"},         {"Edit13", "5000"},
    {"Edit54", "12"},          {"Edit10", "48"},         {"CheckBox2", "[x]"},      {"Edit29", "1.500"},
    {"Edit30", "0.100"},       {"Edit21", "0.000"},      {"Edit27", "3"},           {"Edit53", "5"},
    {"ComboBox11", "115200"},  {"ComboBox12", "奇+1停止位"}, {"Edit15", "2"},          {"Edit16", "7"},
    {"ComboBox4", "1Mbps"},    {"ComboBox6", "CANopen"}, {"ComboBox7", "预启动"},    {"Edit18", "1000"},
};
// No combo box has such an item, so findText gives -1 and setCurrentIndex(-1) clears the
// selection. The same text, with its trailing space, is what FieldValue reports for a combo box
// without a selection, so it serves for input and for comparison.
constexpr const char* kNoItem = "(none) ";

// GoogleTest accepts letters, digits and underscores in the name of a parameterised test, and the
// names in a suite must differ. "1,2,3,4,5,6" becomes "1_2_3_4_5_6", while "1x2x3x4x5x6" stays as
// it is; two texts that differ just in punctuation would collide. The cast is needed because
// isalnum is undefined for a negative char.
std::string NameOf(const char* text) {
    std::string name = text;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The folder macro has to be a string literal, as it is joined to the text beside it at compile
// time.
QString Fixture(const char* name) { return QStringLiteral(VELTRO9_FIXTURES_DIR "/backup/") + name; }

// The bytes of a regular file; nothing for a missing path or a folder.
std::optional<std::string> Contents(const QString& path) {
    // With an error_code the check answers false for a path that does not exist instead of
    // throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path.toStdString(), ec)) return std::nullopt;
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const QString& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete for whoever reads it next.
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// A key's value in a file as its text, "absent" when it is missing.
std::string FileValue(const QString& path, const std::string& key) {
    // The key's row supplies the section to read from. A key misspelt in a test table ends in the
    // text below and fails with it, distinct from a key that the file lacks.
    for (const veltro9::RegisterRow* row : veltro9::BackupOrder())
        if (row->key == key)
            return veltro9::IniFile(path.toStdString()).ReadString(veltro9::BackupSection(*row), key, "absent");
    return "not a backup key";
}

// Public, so that the tables' set-up functions can use it.
class BackupCommands : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(objects.folder.isValid()); }

    QString PathOf(const char* name) const { return objects.folder.filePath(QString::fromUtf8(name)); }
    QString CopyOf(const char* fixture) {
        const QString path = PathOf(fixture);
        // A fixture that cannot be read yields a file with this text, which then fails the test
        // that uses it.
        WriteFile(path, Contents(Fixture(fixture)).value_or("missing fixture"));
        return path;
    }

    // Sets a field as the operator would see it afterwards; a combo box's kNoItem selects none.
    void SetField(const char* control, const char* value) {
        QWidget* widget = form.findChild<QWidget*>(QString::fromUtf8(control));
        // The assertion leaves just this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_NE(widget, nullptr) << control;
        const QString text = QString::fromUtf8(value);
        // One of the three casts fits the widget, and the others give null. The check box takes
        // "[x]" as set and any other text as cleared.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(text);
        if (auto* combo = qobject_cast<DropDownComboBox*>(widget)) combo->setCurrentIndex(combo->findText(text));
        if (auto* check = qobject_cast<QCheckBox*>(widget)) check->setChecked(text == "[x]");
    }
    std::string FieldValue(const char* control) const { return veltro9::testing::SeenIn(form, control); }
    void FillPages(const std::vector<Field>& fields = kPages) {
        for (const Field& field : fields) SetField(field.control, field.value);
    }
    // Values no field of kPages holds.
    void ClearPages() {
        // Edits get "9" and combo boxes lose their selection, so a field that a load passes over
        // stands out when the pages are compared afterwards.
        for (const Field& field : kPages)
            SetField(field.control, std::string(field.control).rfind("Edit", 0) == 0 ? "9" : kNoItem);
        SetField("CheckBox2", "[ ]");
    }
    // Gives the pages in the same map type as SeenOf, keyed by control name, so that a whole set
    // of pages is compared in one check and a mismatch shows the fields.
    Seen PageValues() const {
        Seen seen;
        for (const Field& field : kPages) seen[field.control] = FieldValue(field.control);
        return seen;
    }
    static Seen SeenOf(const std::vector<Field>& fields) {
        Seen seen;
        for (const Field& field : fields) seen[field.control] = field.value;
        return seen;
    }
    // Takes the fifty registers 40 to 89, not just those with a backup key, so a stray write
    // between them is noticed too.
    std::vector<uint16_t> ParameterRegisters() const {
        std::vector<uint16_t> words;
        for (uint32_t address = 40; address < 90; ++address) words.push_back(objects.registerImage.Get(address));
        return words;
    }
    // The iterator's order is unspecified, hence the sort; without it two listings of an unchanged
    // folder could differ.
    std::vector<std::string> FolderListing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(objects.folder.path().toStdString()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Run(Tmainform::Handler handler) { form.RunHandler(handler); }
    // Sets the answer for a file dialog that a command opens later, so it is called before Run.
    // With no answer set the dialog counts as cancelled, which the first test below relies on.
    void Choose(const QString& path) { dialogs.AnswerFileDialog(path); }
    // Takes the recorded messages away, so each call returns what came since the one before, and
    // an exact comparison also proves that nothing else was shown.
    Texts Messages() { return veltro9::testing::Lines(dialogs.Taken()); }

    // Goes through the button's own handler, so the window is in the state an operator would have.
    // No dialog may have appeared, or the tests' later message lists would start with it.
    void OpenPort() {
        objects.usart.Port = "ttyUSB1";
        Run(&Tmainform::Button5Click);
        ASSERT_EQ(objects.usart.PortOpen.load(), 1);
        ASSERT_EQ(dialogs.Count(), 0u);
    }

    // The form is built on the two members above it and is destroyed before them.
    TestContext objects;
    RecordingDialogs dialogs;
    Tmainform form{objects.context, dialogs};
};

TEST_F(BackupCommands, CancelledDialogsShowTheFailureMessages) {
    const struct {
        Tmainform::Handler handler;
        bool save;
        const char* title;
        const char* message;
    } commands[] = {
        {&Tmainform::N4Click, false, "打开参数备份", "参数加载失败！"},
        {&Tmainform::N5Click, true, "保存参数备份", "参数备份失败！"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.message);
        // The pages were never read: the save names them first and goes on when the operator agrees.
        if (command.save) dialogs.AnswerQuestion(true);
        Run(command.handler);
        const auto asked = dialogs.TakenFileQuestions();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].save, command.save);
        EXPECT_EQ(asked[0].defaultExtension, "*.ini");
        EXPECT_EQ(asked[0].filter, "ini files (*.ini)");
        EXPECT_EQ(asked[0].title, command.title);
        Texts shown = Messages();
        if (command.save) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front().rfind("question 提示：以下页面尚未从驱动器读取", 0), 0u) << shown.front();
            EXPECT_NE(shown.front().find("串口未打开"), std::string::npos) << shown.front();
            shown.erase(shown.begin());
        }
        EXPECT_EQ(shown, Texts{std::string("box 警告：") + command.message});
    }
}

// Checks the save three ways: the bytes against the fixture, each key against its register, and
// then the way back into emptied pages. The default of -1 matters, since no 16-bit register can
// equal it: a key missing from the file fails the comparison instead of passing as 0.
TEST_F(BackupCommands, SavesEveryFieldUnderItsKeyAndLoadsThemBack) {
    FillPages();
    const QString path = PathOf("pages.ini");
    Choose(path);
    Run(&Tmainform::N5Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数备份成功！"});
    EXPECT_EQ(Contents(path), Contents(Fixture("written_from_scratch.ini")));
    const veltro9::IniFile file(path.toStdString());
    for (const veltro9::RegisterRow* key : veltro9::BackupOrder())
        EXPECT_EQ(objects.registerImage.Get(key->address), file.ReadInteger(veltro9::BackupSection(*key), key->key, -1))
            << key->key;
    const std::vector<uint16_t> saved = ParameterRegisters();

    // Pages and registers are both wiped, so what is compared below can come from the file alone.
    ClearPages();
    objects.registerImage = {};
    Choose(path);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数加载成功！"});
    EXPECT_EQ(PageValues(), SeenOf(kPages));
    EXPECT_EQ(ParameterRegisters(), saved);
}

// One field's way through a save and a load. loaded is kept apart from the field's value because
// cutting, wrapping and unsigned reading can change the text on the way.
struct RoundTrip {
    const char* name;
    Field field;
    std::vector<std::pair<std::string, std::string>> keys;  // as the file holds them
    const char* loaded;                                     // the field after a load of the file
};
// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

const RoundTrip kRoundTrips[] = {
    {"hundredths truncated", {"Edit22", "1.999"}, {{"lock_current", "199"}}, "1.99"},
    {"hundredths wrapped", {"Edit22", "700"}, {{"lock_current", "4464"}}, "44.64"},
    {"negative hundredths", {"Edit22", "-1"}, {{"lock_current", "65436"}}, "654.36"},
    {"long minus one", {"Edit12", "-1"}, {{"max_speed_h", "65535"}, {"max_speed_l", "65535"}}, "-1"},
    {"long over the low half", {"Edit12", "70000"}, {{"max_speed_h", "1"}, {"max_speed_l", "4464"}}, "70000"},
    {"gain", {"Edit29", "0.1"}, {{"speed_pi_p_h", "0"}, {"speed_pi_p_l", "3276"}}, "0.100"},
    {"negative gain", {"Edit29", "-1"}, {{"speed_pi_p_h", "65535"}, {"speed_pi_p_l", "32768"}}, "131071.000"},
    {"gain above 512", {"Edit30", "1000.5"}, {{"speed_pi_i_h", "500"}, {"speed_pi_i_l", "16384"}}, "1000.500"},
    {"gain above 512 in single precision", {"Edit21", "512.00052"}, {{"speed_pi_d_h", "256"}, {"speed_pi_d_l", "17"}},
     "512.000"},
    {"check box cleared", {"CheckBox2", "[ ]"}, {{"voltage_detect", "0"}}, "[ ]"},
    {"word wrapped", {"Edit28", "70000"}, {{"blcok_stop_time", "4464"}}, "4464"},
    {"negative word", {"Edit18", "-1"}, {{"canopen_heart_beat", "65535"}}, "65535"},
    {"pole pairs", {"Edit17", "12"}, {{"polse", "12"}}, "12"},
};

class BackupRoundTrip : public BackupCommands, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(BackupRoundTrip, PageTextToFileAndBack) {
    FillPages();
    // Set after the full pages, because a save refuses empty number fields; the other fields stay
    // valid and the case tests its own field alone.
    SetField(GetParam().field.control, GetParam().field.value);
    const QString path = PathOf("one.ini");
    // Called directly rather than through the menu: 0 means success, and neither direction may
    // open a dialog, as the last check confirms.
    ASSERT_EQ(form.SaveBackupFile(path), 0);
    for (const auto& [key, value] : GetParam().keys) EXPECT_EQ(FileValue(path, key), value) << key;
    ClearPages();
    ASSERT_EQ(form.LoadBackupFile(path), 0);
    EXPECT_EQ(FieldValue(GetParam().field.control), GetParam().loaded);
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return NameOf(info.param.name); });

// Each register packs two digits, the first in the high byte: "1,2" gives 1 · 256 + 2 = 258, "3,4"
// gives 772 and "5,6" gives 1286.
struct PhaseSave {
    const char* text;
    std::vector<std::string> keys;  // phase_1_2, phase_3_4, phase_5_6 in the file afterwards
    std::vector<uint16_t> stored;   // RegisterImage 46..48 afterwards
};
void PrintTo(const PhaseSave& c, std::ostream* out) { *out << c.text; }

// The file held 1, 2, 3 and the registers 7, 8, 9 before the save.
const PhaseSave kPhaseSaves[] = {
    {"1,2,3,4,5,6", {"258", "772", "1286"}, {258, 772, 1286}},
    {"1x2x3x4x5x6", {"258", "772", "1286"}, {258, 772, 1286}},
    {"1,2,3,4,5,6,9", {"258", "772", "1286"}, {258, 772, 1286}},
    {"6,5,4,3,2,1", {"1541", "1027", "513"}, {1541, 1027, 513}},
    {"1,2,3,4,5,5", {"1", "2", "3"}, {7, 8, 9}},
    {"0,1,2,3,4,5", {"1", "2", "3"}, {7, 8, 9}},  // the motor page's write would take it
    {"1,2,3,4,5,7", {"1", "2", "3"}, {7, 8, 9}},
};

class BackupPhaseSave : public BackupCommands, public ::testing::WithParamInterface<PhaseSave> {};

// The digits are taken from every second character, so the separators do not matter and a seventh
// digit is ignored. A repeated digit, a 0 or a 7 leaves the three keys and the three registers as
// they were, while the save of the other fields still succeeds.
TEST_P(BackupPhaseSave, OnlyAValidTextWritesThePairsHighDigitFirst) {
    const QString path = PathOf("phase.ini");
    WriteFile(path, "[MOTOR_PARA]\nphase_1_2=1\nphase_3_4=2\nphase_5_6=3\n");
    // The registers differ from the file's 1, 2, 3, so the checks can tell whether either was
    // copied over the other.
    for (uint16_t i = 0; i < 3; ++i) objects.registerImage.Set(46u + i, 7u + i);
    FillPages();
    SetField("Edit37", GetParam().text);
    Choose(path);
    Run(&Tmainform::N5Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数备份成功！"});
    EXPECT_EQ((Texts{FileValue(path, "phase_1_2"), FileValue(path, "phase_3_4"), FileValue(path, "phase_5_6")}),
              GetParam().keys);
    EXPECT_EQ((std::vector<uint16_t>{objects.registerImage.Get(46), objects.registerImage.Get(47),
                                     objects.registerImage.Get(48)}),
              GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupPhaseSave, ::testing::ValuesIn(kPhaseSaves),
                         [](const auto& info) { return NameOf(info.param.text); });

// The load leaves 46..48 in the file's byte order; the motor page's write puts the driver's order
// there when its own check takes the text, and is refused when it does not: the registers as
// loaded, in the file's order, never reach the driver.
TEST_F(BackupCommands, AWriteAfterALoadReencodesThePhaseOnlyForATextItsCheckTakes) {
    const struct {
        const char* textAfterLoad;
        std::vector<uint8_t> sent;  // registers 46..48 as the motor write sends them
    } cases[] = {
        {"1,2,3,4,5,6", {0x02, 0x01, 0x04, 0x03, 0x06, 0x05}},
        {"1,2,3,4,5,5", {}},
    };
    OpenPort();
    FillPages();  // the file has no pole-pair key, which leaves that field as it was
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textAfterLoad);
        objects.communication.Busy = 0;
        objects.communication.WritePending = 0;
        ASSERT_EQ(form.LoadBackupFile(Fixture("hand_written.ini")), 0);
        EXPECT_EQ(objects.registerImage.Get(46), 258);
        EXPECT_EQ(objects.registerImage.Get(48), 1286);
        SetField("Edit37", c.textAfterLoad);
        const size_t before = objects.fake.Written().size();
        Run(&Tmainform::Button10Click);
        const auto written = objects.fake.Written();
        if (c.sent.empty()) {
            EXPECT_EQ(written.size(), before);
            EXPECT_EQ(Messages(), Texts{"box 警告：电机相序数据：“" + std::string(c.textAfterLoad) + "”不是六个不同的数字，请输入六个不同的数字，例如 1,2,3,4,5,6"});
            continue;
        }
        ASSERT_FALSE(written.empty());
        constexpr size_t kPhaseOffset = 7 + 2 * (46 - 40);  // address, function, start, count, byte count
        ASSERT_GE(written.back().size(), kPhaseOffset + 6);
        EXPECT_EQ(std::vector<uint8_t>(written.back().begin() + kPhaseOffset, written.back().begin() + kPhaseOffset + 6),
                  c.sent);
    }
}

// A file written by hand: sections and keys in other letter cases, hexadecimal and bad values, a
// section and a key of its own, CRLF line endings and no pole-pair key.
TEST_F(BackupCommands, AHandWrittenFileLoadsAndASaveOverItKeepsItsOtherLines) {
    const QString path = CopyOf("hand_written.ini");
    const QString address = form.findChild<QLineEdit*>("Edit52")->text();
    const int baud = form.findChild<DropDownComboBox*>("ComboBox2")->currentIndex(),
              parity = form.findChild<DropDownComboBox*>("ComboBox5")->currentIndex();
    const int page = form.findChild<QTabWidget*>("PageControl1")->currentIndex();
    SetField("Edit17", "1");
    Choose(path);
    dialogs.AnswerQuestion(true);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), (Texts{"question 提示：备份文件缺少以下参数：\nMOTOR_PARA/polse\n"
                                 "这些参数将保持不变。是否加载其余参数？",
                                 "box 提示：参数加载成功！"}));

    std::vector<Field> expected = kPages;
    for (Field& field : expected) {
        if (field.control == std::string("Edit17")) field.value = "1";    // no polse: left as it was
        if (field.control == std::string("Edit13")) field.value = "4464";  // 70000
    }
    EXPECT_EQ(PageValues(), SeenOf(expected));
    EXPECT_EQ(objects.registerImage.Get(45), 0) << "no polse: the register is left as it was";
    EXPECT_EQ(objects.registerImage.Get(40), 1250) << "0x4E2";
    EXPECT_EQ(objects.registerImage.Get(79), 0) << "abc";
    // The file's address and line settings fill the communication page only.
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit52")->text(), address);
    EXPECT_EQ(objects.communication.DeviceAddress.load(), 1);
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox2")->currentIndex(), baud);
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox5")->currentIndex(), parity);
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->currentIndex(), page);

    Choose(path);
    Run(&Tmainform::N5Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数备份成功！"});
    EXPECT_EQ(Contents(path), Contents(Fixture("hand_written_saved_over.ini")));
}

// Opening the port reads the motor page, so the master is busy: neither command looks at that.
TEST_F(BackupCommands, SaveAndLoadSendNothingOnTheLink) {
    OpenPort();
    const QString sent = form.findChild<QLineEdit*>("Edit1")->text(),
                  received = form.findChild<QLineEdit*>("Edit2")->text();
    const size_t writes = objects.fake.Written().size();
    FillPages();
    const QString path = PathOf("link.ini");
    Choose(path);
    Run(&Tmainform::N5Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数备份成功！"});
    Choose(path);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数加载成功！"});
    EXPECT_EQ(objects.fake.Written().size(), writes);
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), sent);
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text(), received);
}

// choose runs inside the test body, when the temporary folder exists; the table itself is built
// before any fixture.
struct LoadRefusal {
    const char* name;
    std::function<QString(BackupCommands&)> choose;  // makes what it needs, returns the chosen path
    const char* message;                             // what the operator is told
};
void PrintTo(const LoadRefusal& c, std::ostream* out) { *out << c.name; }

constexpr char kNotBackup[] = "box 警告：参数加载失败：不是参数备份文件！";

const LoadRefusal kLoadRefusals[] = {
    {"missing file", [](BackupCommands& t) { return t.objects.folder.filePath("none.ini"); },
     "box 警告：参数加载失败：无法读取文件：没有那个文件或目录！"},
    {"missing folder", [](BackupCommands& t) { return t.objects.folder.filePath("none/backup.ini"); },
     "box 警告：参数加载失败：无法读取文件：没有那个文件或目录！"},
    {"folder", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("folder.ini");
         QDir().mkpath(path);
         return path;
     },
     "box 警告：参数加载失败：无法读取文件：是一个目录！"},
    {"fifo", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("fifo.ini");
         ::mkfifo(path.toLocal8Bit().constData(), 0600);
         return path;
     },
     "box 警告：参数加载失败：无法读取文件：不是普通文件！"},
    {"binary", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("picture.ini");
         std::string bytes;
         for (int i = 0; i < 4096; ++i) bytes += char((i * 7919) & 0xFF);
         WriteFile(path, bytes);
         return path;
     },
     "box 警告：参数加载失败：无法读取文件：文件含有零字节，不是本程序能读的文本（可能是没有字节顺序标记的 UTF-16？）！"},
    {"UTF-16 text without its byte order mark", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("utf16.ini");
         const QString text = QStringLiteral("[MOTOR_PARA]\r\nrate_current=150\r\n");
         WriteFile(path, std::string(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2));
         return path;
     },
     "box 警告：参数加载失败：无法读取文件：文件含有零字节，不是本程序能读的文本（可能是没有字节顺序标记的 UTF-16？）！"},
    {"another program's file", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("desktop.ini");
         WriteFile(path, "[Desktop Entry]\nName=Veltro\nrate_current=1\n");
         return path;
     },
     kNotBackup},
    {"several megabytes", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("large.ini");
         std::string text = "[MOTOR_PARA]\n";
         while (text.size() < 4u << 20) text += "rate_current=1\n";
         WriteFile(path, text);
         return path;
     },
     "box 警告：参数加载失败：文件太大（超过64KB），不是参数备份文件！"},
    // Loaded words go to the driver as they stand: a file is held to what a restore takes.
    {"values a driver does not take", [](BackupCommands& t) {
         const QString path = t.objects.folder.filePath("refused.ini");
         WriteFile(path, "[MOTOR_PARA]\npolse=0\nphase_1_2=1\nphase_3_4=515\nphase_5_6=1029\n"
                         "[COMMU_PARA]\nusart_baudrate=9\n");
         return path;
     },
     "box 警告：参数加载失败：以下参数的值驱动器不接受：\nMOTOR_PARA/polse=0 (1-65535)\n"
     "COMMU_PARA/usart_baudrate=9 (0-4)\nMOTOR_PARA/phase_1_2..phase_5_6 (1-6)"},
};

// A list without a selection is saved as the value of none, which no driver takes: the loader
// refuses it as a restore does, rather than put it on the page to be sent.
TEST_F(BackupCommands, AListSavedWithoutASelectionIsRefusedWhenLoaded) {
    FillPages();
    form.findChild<DropDownComboBox*>("ComboBox4")->setCurrentIndex(-1);
    const QString path = PathOf("no_selection.ini");
    ASSERT_EQ(form.SaveBackupFile(path), 0);
    EXPECT_EQ(FileValue(path, "can_baudrate"), "65535");
    Choose(path);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), Texts{"box 警告：参数加载失败：以下参数的值驱动器不接受：\nCOMMU_PARA/can_baudrate=65535 (0-13)"});
    EXPECT_EQ(form.LoadBackupFile(path), 1);
}

class BackupLoadRefused : public BackupCommands, public ::testing::WithParamInterface<LoadRefusal> {};

TEST_P(BackupLoadRefused, SaysWhyAndChangesNothing) {
    FillPages();
    // Each register holds its own address, so a cleared, overwritten or swapped one shows in the
    // comparison.
    for (uint32_t address = 40; address < 90; ++address) objects.registerImage.Set(address, uint16_t(address));
    const Seen pages = PageValues();
    const std::vector<uint16_t> registers = ParameterRegisters();
    Choose(GetParam().choose(*this));
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), Texts{GetParam().message});
    EXPECT_EQ(PageValues(), pages);
    EXPECT_EQ(ParameterRegisters(), registers);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupLoadRefused, ::testing::ValuesIn(kLoadRefusals),
                         [](const auto& info) { return NameOf(info.param.name); });

// A backup an editor saved as UTF-16 (with its byte order mark) loads as the UTF-8 one does.
TEST_F(BackupCommands, AUtf16BackupLoadsLikeItsUtf8Twin) {
    const QString utf8 = CopyOf("written_from_scratch.ini");
    Choose(utf8);
    Run(&Tmainform::N4Click);
    ASSERT_EQ(Messages(), Texts{"box 提示：参数加载成功！"});
    const Seen fromUtf8 = PageValues();
    ClearPages();
    const QString text = QChar(0xFEFF) + QString::fromUtf8(Contents(Fixture("written_from_scratch.ini")).value_or(""));
    const QString utf16 = PathOf("utf16.ini");
    WriteFile(utf16, std::string(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2));
    Choose(utf16);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), Texts{"box 提示：参数加载成功！"});
    EXPECT_EQ(PageValues(), fromUtf8);
}

// A file without some keys is loaded only if the operator agrees after seeing them, and then
// without them: their fields keep what they showed rather than zeros a set button would send.
TEST_F(BackupCommands, AFileLackingKeysNamesThemAndLoadsTheRestOnlyWhenTheOperatorAgrees) {
    // With an unreadable fixture the text is empty, and the search below fails with the missing
    // line's name.
    std::string text = Contents(Fixture("written_from_scratch.ini")).value_or("");
    // The first line is a whole value, the second just the low half of a gain whose high half
    // stays in the file.
    for (const char* line : {"polse=4\n", "speed_pi_i_l=3276\n"}) {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        text.erase(at, strlen(line));
    }
    const QString path = PathOf("partial.ini");
    WriteFile(path, text);
    const char* question = "question 提示：备份文件缺少以下参数：\nMOTOR_PARA/polse\nPID_PARA/speed_pi_i_l\n"
                           "这些参数将保持不变。是否加载其余参数？";

    ClearPages();
    // Noted after clearing, so the "9" in the edits is what a refused or partial load has to
    // leave.
    const Seen before = PageValues();
    Choose(path);
    // A refusal counts as a cancelled load: the plain failure message follows the question, and no
    // field changes, not even those the file does hold.
    dialogs.AnswerQuestion(false);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), (Texts{question, "box 警告：参数加载失败！"}));
    EXPECT_EQ(PageValues(), before);

    Choose(path);
    dialogs.AnswerQuestion(true);
    Run(&Tmainform::N4Click);
    EXPECT_EQ(Messages(), (Texts{question, "box 提示：参数加载成功！"}));
    Seen expected = SeenOf(kPages);
    expected["Edit17"] = before.at("Edit17");
    // One half of the pair is missing, so the field keeps its old text as a whole; it is not put
    // together from the file's high word and a zero or stale low word.
    expected["Edit30"] = before.at("Edit30");
    EXPECT_EQ(PageValues(), expected);
}

// The pages a file filled are marked on their tabs until written or read by their buttons: the
// title's colour (the tab bar has no room for more text) and a tooltip in the operator's language.
TEST_F(BackupCommands, TabsOfPagesFilledFromAFileAreMarkedInBothLanguages) {
    QTabBar* bar = form.findChild<QTabWidget*>("PageControl1")->tabBar();
    const auto marks = [&] {
        Texts texts;
        for (int i = 1; i < form.findChild<QTabWidget*>("PageControl1")->count(); ++i)
            texts.push_back(form.findChild<QTabWidget*>("PageControl1")->tabText(i).toStdString() + " " +
                            (bar->tabTextColor(i).isValid() ? "marked " : "") +
                            form.findChild<QTabWidget*>("PageControl1")->tabToolTip(i).toStdString());
        return texts;
    };
    const Texts plain = marks();
    EXPECT_EQ(plain, (Texts{"电机参数 ", "系统参数 ", "PID 参数 ", "通讯参数 "}));
    Choose(Fixture("written_from_scratch.ini"));
    Run(&Tmainform::N4Click);
    const std::string chinese = " marked 此页的值来自备份文件，尚未写入驱动器";
    EXPECT_EQ(marks(), (Texts{"电机参数" + chinese, "系统参数" + chinese, "PID 参数" + chinese, "通讯参数" + chinese}));
    form.findChild<QAction*>("English1")->trigger();
    const std::string english = " marked Values on this page come from a backup file and are not yet written to the driver";
    EXPECT_EQ(marks(), (Texts{"Motor params" + english, "System params" + english, "PID params" + english,
                              "Comm params" + english}));
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(marks()[0], "电机参数" + chinese);
    for (veltro9::RegisterBlock block : veltro9::kBackupWrites) EXPECT_TRUE(form.HoldsFileValues(block));
    Messages();
}

// choose also fills the pages, since in the first case they must stay empty. reason is looked for
// as a part of the message, as the full text can hold the temporary folder's path.
struct SaveRefusal {
    const char* name;
    std::function<QString(BackupCommands&)> choose;  // fills the pages, returns the chosen path
    const char* reason;                              // in the message
    bool namesPath;                                  // the message names the file (else a field)
};
void PrintTo(const SaveRefusal& c, std::ostream* out) { *out << c.name; }

const SaveRefusal kSaveRefusals[] = {
    {"pages empty after start", [](BackupCommands& t) { return t.PathOf("new.ini"); },
     "额定电流(A)：“”不是数字，请输入数字，例如 1.50", false},
    {"last field not a number", [](BackupCommands& t) {
         t.FillPages();
         t.SetField("Edit18", "abc");
         return t.CopyOf("hand_written.ini");
     },
     "心跳时间(mS)：“abc”不是整数，请输入整数，例如 100", false},
    {"phase text too short", [](BackupCommands& t) {
         t.FillPages();
         t.SetField("Edit37", "1,2,3");
         return t.CopyOf("hand_written.ini");
     },
     "电机相序数据：“1,2,3”不是六个不同的数字，请输入六个不同的数字，例如 1,2,3,4,5,6", false},
    {"phase text empty", [](BackupCommands& t) {
         t.FillPages();
         t.SetField("Edit37", "");
         return t.CopyOf("hand_written.ini");
     },
     "电机相序数据：“”不是六个不同的数字，请输入六个不同的数字，例如 1,2,3,4,5,6", false},
    {"read-only file", [](BackupCommands& t) {
         t.FillPages();
         const QString path = t.CopyOf("hand_written.ini");
         fs::permissions(path.toStdString(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return path;
     },
     "权限不够", true},
    // A folder where no file can be made (the system's reason in the window's words after it).
    {"system folder", [](BackupCommands& t) {
         t.FillPages();
         return QStringLiteral("/sys/x.ini");
     },
     "：无法在其文件夹“/sys”中新建文件（", true},
    {"fifo", [](BackupCommands& t) {
         t.FillPages();
         const QString path = t.PathOf("fifo.ini");
         ::mkfifo(path.toLocal8Bit().constData(), 0600);
         return path;
     },
     "不是普通文件", true},
    {"missing folder", [](BackupCommands& t) {
         t.FillPages();
         return t.PathOf("none/backup.ini");
     },
     "没有那个文件或目录", true},
    {"folder", [](BackupCommands& t) {
         t.FillPages();
         QDir().mkpath(t.PathOf("folder.ini"));
         return t.PathOf("folder.ini");
     },
     "是一个目录", true},
    {"file too large to keep its lines", [](BackupCommands& t) {
         t.FillPages();
         const QString path = t.PathOf("large.ini");
         WriteFile(path, "[MOTOR_PARA]\n" + std::string(veltro9::IniFile::kMaxFileBytes, ';'));
         return path;
     },
     "文件大于 65536 字节", true},
};

class BackupSaveRefused : public BackupCommands, public ::testing::WithParamInterface<SaveRefusal> {};

// The error's own text in the window's language, in a warning box, neither of the command's
// messages, and the file as it was.
TEST_P(BackupSaveRefused, ShowsTheReasonAndLeavesTheFileAsItWas) {
    const QString path = GetParam().choose(*this);
    const std::optional<std::string> before = Contents(path);
    const std::vector<std::string> listing = FolderListing();
    Choose(path);
    dialogs.AnswerQuestion(true);  // pages with empty fields: saved as they are all the same
    Run(&Tmainform::N5Click);
    std::vector<RecordingDialogs::Shown> shown = dialogs.Taken();
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](const auto& s) { return s.kind == Kind::Question; }),
                shown.end());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Kind::MessageBox);
    EXPECT_EQ(shown[0].caption, "警告：");
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(GetParam().reason))) << shown[0].text.toStdString();
    if (GetParam().namesPath) {
        EXPECT_TRUE(shown[0].text.startsWith("无法写入文件“" + path + "”：")) << shown[0].text.toStdString();
    }
    EXPECT_EQ(Contents(path), before);
    EXPECT_EQ(FolderListing(), listing) << "a file created or a temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Table, BackupSaveRefused, ::testing::ValuesIn(kSaveRefusals),
                         [](const auto& info) { return NameOf(info.param.name); });

}  // namespace

// The program's own dialogs: a name typed without an extension gets ".ini"; cancelling gives nothing.
TEST(QtFileDialogs, CompleteTheExtensionAndReportACancel) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtDialogs dialogs;
    // Looked for until the dialog is up: on a loaded machine it may not be shown by the first pass.
    const auto answer = [](const std::function<void(QFileDialog&)>& act) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    act(*dialog);
                    return;
                }
        });
        poll->start(10);
    };
    const QString typed = folder.filePath("pages");
    answer([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.nameFilters(), QStringList{"ini files (*.ini)"});
        dialog.selectFile(typed);
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(dialogs.SaveFile("*.ini", "ini files (*.ini)").value_or("cancelled"), typed + ".ini");
    answer([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.OpenFile("*.ini", "ini files (*.ini)").value_or("cancelled"), "cancelled");
}

// A file whose name says nothing is listed by its name alone: the dialog never opens it, as
// it would to sniff its type (a file like /proc/kmsg never answers, and the window hung on it).
TEST(QtFileDialogs, ListAFolderWithoutOpeningItsFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString silent = folder.filePath("kmsg");
    {
        std::ofstream file(silent.toStdString(), std::ios::binary);
        file << "\x89PNG\r\n\x1a\n";  // what a sniffer would take for a picture
    }
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, silent.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);
    QtDialogs dialogs;
    dialogs.SetStartFolder(FileKind::Exports, folder.path());
    bool listed = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog || !dialog->isVisible()) continue;
            // The operator types the folder, as "/proc/" was typed: the completer lists it too.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder.path() + "/");
            const auto* model = dialog->findChild<QFileSystemModel*>();
            // The type column is filled once the file's icon and type have been looked for.
            listed = QTest::qWaitFor([&] { return !model->index(silent, 2).data().toString().isEmpty(); }, 10000);
            dialog->reject();
        }
    });
    EXPECT_FALSE(dialogs.SaveFile("*.csv", "CSV (*.csv)").has_value());
    EXPECT_TRUE(listed) << "the dialog never listed the folder";
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the dialog opened the file it listed";
    ::close(watch);
}
