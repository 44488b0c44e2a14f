// The real window's start and end: paraset.ini read at show and written at close, the port name
// reset at start, and the tick reporting an unanswered request. Every test here shows a real
// window, its tick running on the UI thread while others hand work to it (label "threaded").

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "dialogs.h"
#include "run_unprivileged.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "paraset.h"
#include "qstring_printer.h"
#include "scripted_serial_library.h"
#include "link/port_name.h"
#include "test_context.h"
#include "util/ini_file.h"
#include "window_probe.h"

namespace {

namespace fs = std::filesystem;
using veltro9::testing::ScriptedSerialLibrary;
using veltro9::testing::WithCrc;

std::string NameOf(const char* text) {
    std::string name = text;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lets the UI thread run what is handed over to it until `done` holds; false if it never does.
bool ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class WindowLifecycle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(ProgramFolder())); }

    QString ProgramFolder() const { return objects.folder.path() + "/program"; }
    const std::string& Beside() const { return objects.context.paraset.besideExecutable; }
    const std::string& UserCopy() const { return objects.context.paraset.userConfig; }

    // Shows a new main window; FormShow reads paraset.ini.
    Tmainform& Start() {
        form = std::make_unique<Tmainform>(objects.context, dialogs);
        // Never painted: Qt paints with helper threads of its own that ThreadSanitizer cannot see into.
        form->setUpdatesEnabled(false);
        form->show();
        return *form;
    }
    // Closes it; FormDestroy stops the hand-overs and writes paraset.ini.
    void Close() {
        form->close();
        form.reset();
    }
    // The operator picks an item of a box, as with the keyboard or mouse.
    void Pick(DropDownComboBox* combo, int index, Tmainform::Handler handler) {
        combo->setCurrentIndex(index);
        form->RunHandler(handler);
    }

    static std::optional<int32_t> Stored(const std::string& path, const char* key) {
        constexpr int32_t kAbsent = 0x7fff1234;
        const int32_t value = veltro9::IniFile(path).ReadInteger("USART_PARA", key, kAbsent);
        return value == kAbsent ? std::nullopt : std::optional<int32_t>(value);
    }

    ScriptedSerialLibrary library;
    TestContext objects{library};
    veltro9::testing::WatchingDialogs dialogs;
    std::unique_ptr<Tmainform> form;
};

// --- paraset.ini at start and at close -------------------------------------------------------

struct StartRow {
    const char* name;
    std::optional<std::string> file;  // nullopt: no paraset.ini at all
    int baudIndex;
    int checkIndex;
    const char* baudText;   // shown when an item is selected
    const char* checkText;
    int baudCode;
    uint32_t lineMode;
};
void PrintTo(const StartRow& row, std::ostream* out) { *out << row.name; }

const StartRow kStarts[] = {
    {"no file", std::nullopt, 0, 0, "9600", "无+1停止位", 12, 3},
    {"fastest odd parity", "[USART_PARA]\nbaudrate=4\ncheck=2\n", 4, 2, "115200", "奇+1停止位", 16, 27},
    {"two stop bits", "[USART_PARA]\nbaudrate=3\ncheck=3\n", 3, 3, "57600", "无+2停止位", 15, 7},
    {"indexes out of their lists", "[USART_PARA]\nbaudrate=7\ncheck=-5\n", -1, -1, nullptr, nullptr, 11, 3},
    {"not numbers", "[USART_PARA]\nbaudrate=abc\ncheck=2x\n", 0, 0, "9600", "无+1停止位", 12, 3},
    {"empty values", "[USART_PARA]\nbaudrate=\ncheck=\n", 0, 0, "9600", "无+1停止位", 12, 3},
    {"one key missing", "[USART_PARA]\ncheck=1\n", 0, 1, "9600", "偶+1停止位", 12, 11},
    {"names in other case", "[usart_para]\nBaudRate=2\nCHECK=1\n", 2, 1, "38400", "偶+1停止位", 14, 11},
    {"CRLF line ends", "[USART_PARA]\r\nbaudrate=1\r\ncheck=2\r\n", 1, 2, "19200", "奇+1停止位", 13, 27},
    {"garbage", "this is no ini file\n%%%\n=\n[\n]]]\n", 0, 0, "9600", "无+1停止位", 12, 3},
    {"huge numbers", "[USART_PARA]\nbaudrate=99999999999999999999\ncheck=-2147483649\n", 0, 0, "9600",
     "无+1停止位", 12, 3},
    {"int32 extremes", "[USART_PARA]\nbaudrate=2147483647\ncheck=-2147483648\n", -1, -1, nullptr, nullptr,
     11, 3},
    {"missing section", "baudrate=4\ncheck=2\n[OTHER_PARA]\nbaudrate=4\ncheck=2\n", 0, 0, "9600",
     "无+1停止位", 12, 3},
    {"binary junk", std::string("\x00\xff\xfe[USART_PARA\x00]\nbaudrate=\x01\x02\n\x80\x81", 31), 0, 0, "9600",
     "无+1停止位", 12, 3},
    {"empty file", std::string(), 0, 0, "9600", "无+1停止位", 12, 3},
};

class ParasetAtStart : public WindowLifecycle, public ::testing::WithParamInterface<StartRow> {};

TEST_P(ParasetAtStart, ShowsTheStoredChoiceAndWritesItBackAtClose) {
    const StartRow& row = GetParam();
    if (row.file) WriteFile(Beside(), *row.file);
    objects.usart.Port = "ttyUSB3";

    Tmainform& window = Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.LookingForPorts(); }));
    EXPECT_EQ(window.findChild<DropDownComboBox*>("ComboBox2")->currentIndex(), row.baudIndex);
    EXPECT_EQ(window.findChild<DropDownComboBox*>("ComboBox5")->currentIndex(), row.checkIndex);
    if (row.baudText) {
        EXPECT_EQ(window.findChild<DropDownComboBox*>("ComboBox2")->currentText(), QString::fromUtf8(row.baudText));
    }
    if (row.checkText) {
        EXPECT_EQ(window.findChild<DropDownComboBox*>("ComboBox5")->currentText(), QString::fromUtf8(row.checkText));
    }
    EXPECT_EQ(objects.usart.BaudCode, row.baudCode);
    EXPECT_EQ(objects.usart.LineMode(), row.lineMode);
    // The port shown at start, a present one or none, whatever was chosen before.
    EXPECT_EQ(objects.usart.Port, veltro9::PortNameFromItem(window.findChild<DropDownComboBox*>("ComboBox1")->currentText().toStdString()));
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_TRUE(library.TakeCalls().empty());  // the port is closed: the line settings are only stored
    EXPECT_EQ(dialogs.Count(), 0u);

    Close();
    EXPECT_EQ(Stored(Beside(), "baudrate"), row.baudIndex);
    EXPECT_EQ(Stored(Beside(), "check"), row.checkIndex);
    EXPECT_FALSE(fs::exists(UserCopy()));
}

INSTANTIATE_TEST_SUITE_P(Files, ParasetAtStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return NameOf(info.param.name); });

// --- the language kept in paraset.ini --------------------------------------------------------

struct LanguageStartRow {
    const char* name;
    std::optional<std::string> file;
    bool english;                          // the window starts in English
    std::optional<int32_t> storedAtClose;  // the key after closing; nullopt: not written
};
void PrintTo(const LanguageStartRow& row, std::ostream* out) { *out << row.name; }

const LanguageStartRow kLanguageStarts[] = {
    {"no file", std::nullopt, false, std::nullopt},
    {"written by an older copy", "[USART_PARA]\nbaudrate=1\ncheck=0\n", false, std::nullopt},
    {"English", "[USART_PARA]\nbaudrate=1\ncheck=0\n[LANGUAGE_PARA]\nlanguage=1\n", true, 1},
    {"Chinese", "[LANGUAGE_PARA]\nlanguage=0\n", false, 0},
    {"unknown value kept for the copy that wrote it", "[LANGUAGE_PARA]\nlanguage=7\n", false, 7},
    {"negative value", "[LANGUAGE_PARA]\nlanguage=-1\n", false, -1},
    {"not a number", "[LANGUAGE_PARA]\nlanguage=en\n", false, 0},
    {"key outside its section", "[USART_PARA]\nbaudrate=0\ncheck=0\nlanguage=1\n", false, std::nullopt},
};

class LanguageParasetAtStart : public WindowLifecycle, public ::testing::WithParamInterface<LanguageStartRow> {};

TEST_P(LanguageParasetAtStart, StartsInTheStoredLanguageOrInChinese) {
    const LanguageStartRow& row = GetParam();
    if (row.file) WriteFile(Beside(), *row.file);
    Tmainform& window = Start();
    EXPECT_EQ(window.findChild<QAction*>("English1")->isChecked(), row.english);
    EXPECT_EQ(window.findChild<QAction*>("N6")->isChecked(), !row.english);
    EXPECT_EQ(window.findChild<QPushButton*>("Button9")->text(), row.english ? "Read" : "读    取");
    EXPECT_EQ(objects.messageLanguage.load(), row.english ? 1 : 0);
    EXPECT_EQ(dialogs.Count(), 0u);
    Close();
    constexpr int32_t kAbsent = 0x7fff1234;
    const int32_t stored = veltro9::IniFile(Beside()).ReadInteger("LANGUAGE_PARA", "language", kAbsent);
    EXPECT_EQ(stored == kAbsent ? std::nullopt : std::optional<int32_t>(stored), row.storedAtClose);
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageParasetAtStart, ::testing::ValuesIn(kLanguageStarts),
                         [](const auto& info) { return NameOf(info.param.name); });

TEST_F(WindowLifecycle, ParasetLanguageChosenIsKeptForTheNextStartBesideTheLinkSettings) {
    Start().findChild<QAction*>("English1")->trigger();
    Close();
    EXPECT_EQ(ReadFile(Beside()), "[USART_PARA]\nbaudrate=0\ncheck=0\n\n[LANGUAGE_PARA]\nlanguage=1\n");
    EXPECT_EQ(Start().findChild<QPushButton*>("Button9")->text(), "Read");
    form->findChild<QAction*>("N6")->trigger();
    Close();
    EXPECT_EQ(Start().findChild<QPushButton*>("Button9")->text(), "读    取");
    Close();
    EXPECT_EQ(ReadFile(Beside()), "[USART_PARA]\nbaudrate=0\ncheck=0\n\n[LANGUAGE_PARA]\nlanguage=0\n");
}

TEST_F(WindowLifecycle, ParasetFirstRunCreatesTheFileWithBothKeysZero) {
    Start();
    Close();
    EXPECT_EQ(ReadFile(Beside()), "[USART_PARA]\nbaudrate=0\ncheck=0\n");
}

TEST_F(WindowLifecycle, ParasetKeepsEveryOtherLineAndItsLineEnds) {
    WriteFile(Beside(),
              "; written by hand\r\n[USART_PARA]\r\nbaudrate=1\r\nextra=keep me\r\ncheck=3\r\n\r\n"
              "[OTHER_PARA]\r\nbaudrate=9\r\n");
    Start();
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 4, &Tmainform::ComboBox2Change);
    Close();
    EXPECT_EQ(ReadFile(Beside()),
              "; written by hand\r\n[USART_PARA]\r\nbaudrate=4\r\nextra=keep me\r\ncheck=3\r\n\r\n"
              "[OTHER_PARA]\r\nbaudrate=9\r\n");
}

TEST_F(WindowLifecycle, ParasetHoldsTheOperatorsBaudRateEvenIfThePortWasNeverOpened) {
    Start();
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 3, &Tmainform::ComboBox2Change);
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "57600");
    Close();
    EXPECT_EQ(Stored(Beside(), "baudrate"), 3);
    EXPECT_EQ(Stored(Beside(), "check"), 0);
    EXPECT_TRUE(library.TakeCalls().empty());
}

TEST_F(WindowLifecycle, ParasetNextStartReadsTheValuesWrittenLast) {
    Start();
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 2, &Tmainform::ComboBox2Change);
    Close();
    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "38400");
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 4, &Tmainform::ComboBox2Change);
    Pick(form->findChild<DropDownComboBox*>("ComboBox5"), 1, &Tmainform::ComboBox5Change);
    Close();
    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "115200");
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox5")->currentText(), "偶+1停止位");
    EXPECT_EQ(objects.usart.BaudCode, 16);
    EXPECT_EQ(objects.usart.LineMode(), 11u);
    Close();
}

// Root may write into any folder; a "folder" that is a regular file refuses everyone.
TEST_F(WindowLifecycle, ParasetFallsBackToTheUserFolderWhenTheProgramFolderCannotBeWritten) {
    const std::string notAFolder = (objects.folder.path() + "/installed").toStdString();
    WriteFile(notAFolder, "a file where the program folder should be\n");
    objects.context.paraset.besideExecutable = notAFolder + "/paraset.ini";

    Start();
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 3, &Tmainform::ComboBox2Change);
    Pick(form->findChild<DropDownComboBox*>("ComboBox5"), 2, &Tmainform::ComboBox5Change);
    Close();
    EXPECT_EQ(ReadFile(UserCopy()), "[USART_PARA]\nbaudrate=3\ncheck=2\n");
    EXPECT_EQ(ReadFile(notAFolder), "a file where the program folder should be\n");
    EXPECT_EQ(dialogs.Count(), 0u);

    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "57600");
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox5")->currentText(), "奇+1停止位");
    Close();
}

// A folder in the file's place beside the executable cannot be replaced by the file: the value
// goes to the user's copy, and the next start must find it there.
TEST_F(WindowLifecycle, ParasetNextStartReadsTheUserCopyWhenTheFileBesideCouldNotBeReplaced) {
    ASSERT_TRUE(fs::create_directory(Beside()));
    Start();
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 1, &Tmainform::ComboBox2Change);
    Close();
    EXPECT_EQ(Stored(UserCopy(), "baudrate"), 1);

    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "19200");
    Close();
}

// The program folder became writable after a time without: its old file must not hide the
// operator's later choice in the user's copy.
TEST_F(WindowLifecycle, ParasetAUserCopyNewerThanTheFileBesideWins) {
    WriteFile(Beside(), "[USART_PARA]\nbaudrate=1\ncheck=0\n");
    fs::last_write_time(Beside(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    fs::create_directories(fs::path(UserCopy()).parent_path());
    WriteFile(UserCopy(), "[USART_PARA]\nbaudrate=4\ncheck=3\n");

    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "115200");
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox5")->currentText(), "无+2停止位");
    Pick(form->findChild<DropDownComboBox*>("ComboBox2"), 2, &Tmainform::ComboBox2Change);
    Close();
    EXPECT_EQ(ReadFile(Beside()), "[USART_PARA]\nbaudrate=2\ncheck=3\n");

    Start();
    EXPECT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "38400");
    Close();
}

// The gateways opened are kept, the latest first and each once, in a section of their own; a
// shorter list leaves none of the older entries, and the file's other lines stay.
TEST_F(WindowLifecycle, ParasetKeepsTheLatestGatewaysInASectionOfTheirOwn) {
    const veltro9::ParasetLocation where = objects.context.paraset;
    WriteFile(Beside(), "[USART_PARA]\nbaudrate=1\ncheck=0\n[VENDOR]\nserial=42\n");
    std::vector<std::string> ports;
    for (int i = 0; i < 10; ++i) ports = veltro9::WithNetworkPortFirst(ports, "tcp://gw" + std::to_string(i) + ":502");
    ports = veltro9::WithNetworkPortFirst(ports, "tcp://gw5:502");
    ASSERT_FALSE(veltro9::WriteParaset(where, {1, 0, 0, ports}).writtenTo.empty());
    const std::vector<std::string> kept = veltro9::ReadParaset(where).networkPorts;
    ASSERT_EQ(kept.size(), veltro9::kRememberedNetworkPorts);
    EXPECT_EQ(kept[0], "tcp://gw5:502");
    EXPECT_EQ(kept[1], "tcp://gw9:502");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "tcp://gw5:502"), 1);

    ASSERT_FALSE(veltro9::WriteParaset(where, {1, 0, 0, {"rtu+tcp://[::1]:4001"}}).writtenTo.empty());
    EXPECT_EQ(veltro9::ReadParaset(where).networkPorts, std::vector<std::string>{"rtu+tcp://[::1]:4001"});
    EXPECT_NE(ReadFile(Beside()).find("[VENDOR]\nserial=42\n"), std::string::npos) << ReadFile(Beside());
}

// Each kind of file dialog opens where the last file of its kind was chosen, in this run and the
// next: backups apart from exports.
TEST_F(WindowLifecycle, FileDialogsOpenInTheFolderOfTheLastFileOfTheirKind) {
    const QString backups = objects.folder.path() + "/backups", exports = objects.folder.path() + "/exports";
    ASSERT_TRUE(QDir().mkpath(backups) && QDir().mkpath(exports));
    Start();
    dialogs.AnswerFileDialog(backups + "/driver.ini");
    form->RunHandler(&Tmainform::N4Click);  // a load: not a backup, refused, the folder remembered
    dialogs.AnswerFileDialog(exports + "/speed.csv");
    ASSERT_TRUE(dialogs.SaveFile("*.csv", "CSV (*.csv)"));
    form->RunHandler(&Tmainform::N4Click);
    ASSERT_FALSE(dialogs.SaveFile("*.png", "PNG (*.png)"));
    auto asked = dialogs.TakenFileQuestions();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].folder, "") << "the platform's choice before any";
    EXPECT_EQ(asked[2].folder, backups);
    EXPECT_EQ(asked[3].folder, exports);
    Close();
    EXPECT_EQ(veltro9::IniFile(Beside()).ReadString("FOLDER_PARA", "backups", ""), backups.toStdString());

    veltro9::testing::WatchingDialogs next;
    form = std::make_unique<Tmainform>(objects.context, next);
    form->setUpdatesEnabled(false);
    form->show();
    form->RunHandler(&Tmainform::N4Click);
    asked = next.TakenFileQuestions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].folder, backups);
    EXPECT_EQ(next.StartFolder(FileKind::Exports), exports);
    Close();
}

// A read-only program folder holding the installed file: the user's copy starts from the
// installed file's lines, the installed file stays as it was, and the next read finds the copy.
TEST_F(WindowLifecycle, ParasetWriteToAReadOnlyProgramFolderKeepsTheInstalledLinesInTheUserCopy) {
    const std::string installed = "[USART_PARA]\nbaudrate=1\ncheck=1\n[VENDOR]\nserial=42\n";
    WriteFile(Beside(), installed);
    const fs::perms readable = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(objects.folder.path().toStdString(), readable | fs::perms::others_write);
    fs::permissions(ProgramFolder().toStdString(), readable);
    fs::permissions(Beside(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    const veltro9::ParasetLocation where = objects.context.paraset;
    const bool readBackWhatItWrote = RunUnprivileged([&] {
        const veltro9::ParasetWriteResult result = veltro9::WriteParaset(where, {4, 2});
        const veltro9::ParasetValues read = veltro9::ReadParaset(where);
        return result.writtenTo == where.userConfig && read.baudrate == 4 && read.check == 2;
    });
    EXPECT_TRUE(readBackWhatItWrote);
    EXPECT_EQ(ReadFile(Beside()), installed);
    EXPECT_EQ(ReadFile(UserCopy()), "[USART_PARA]\nbaudrate=4\ncheck=2\n[VENDOR]\nserial=42\n");
}

// What stands beside the executable in a folder the user may write, and where the operator's
// choice (4, 2) must end up. Run as an unprivileged user, since root reads and writes any file.
struct BesideCase {
    const char* name;
    const char* text;  // nullptr: a folder stands in the file's place
    fs::perms mode;
    bool writtenBeside;
    const char* userCopy;  // what the user's copy holds afterwards; nullptr: none was written
};
void PrintTo(const BesideCase& row, std::ostream* out) { *out << row.name; }

constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr char kInstalled[] = "[USART_PARA]\nbaudrate=2\ncheck=1\n[VENDOR]\nserial=42\n";
// Another program's sections made it larger than a file the program reads.
const std::string kOverLimit = std::string(kInstalled) + "[NOTES]\n" +
                               std::string(veltro9::IniFile::kMaxFileBytes, ';') + "\n";

const BesideCase kBesides[] = {
    // Nothing of it can be read, so nothing of it can be kept: it is never written over.
    {"unreadable", kInstalled, fs::perms::none, false, "[USART_PARA]\nbaudrate=4\ncheck=2\n"},
    {"read-only", kInstalled, kReadOnly, false, "[USART_PARA]\nbaudrate=4\ncheck=2\n[VENDOR]\nserial=42\n"},
    {"a folder in its place", nullptr, fs::perms::all, false, "[USART_PARA]\nbaudrate=4\ncheck=2\n"},
    {"larger than the program reads", kOverLimit.c_str(), kReadWrite, false, "[USART_PARA]\nbaudrate=4\ncheck=2\n"},
    {"garbage", "%%%\n=\n", kReadWrite, true, nullptr},
    {"readable and writable", kInstalled, kReadWrite, true, nullptr},
};

class ParasetBeside : public WindowLifecycle, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(ParasetBeside, IsReplacedOnlyWhenTheUserMayReadAndWriteIt) {
    const BesideCase& row = GetParam();
    const fs::perms open = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    fs::permissions(objects.folder.path().toStdString(), open);
    fs::permissions(ProgramFolder().toStdString(), open);
    if (row.text) {
        WriteFile(Beside(), row.text);
        fs::permissions(Beside(), row.mode);
        // The user's own file: one of another user's is never his to replace.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(Beside().c_str(), 65534, 65534), 0);
        }
    } else {
        fs::create_directory(Beside());
    }
    const auto inode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t inodeBefore = inode(Beside());

    const veltro9::ParasetLocation where = objects.context.paraset;
    const bool wentWhereExpected = RunUnprivileged([&] {
        const veltro9::ParasetWriteResult result = veltro9::WriteParaset(where, {4, 2});
        const veltro9::ParasetValues read = veltro9::ReadParaset(where);
        const std::string& expected = row.writtenBeside ? where.besideExecutable : where.userConfig;
        return result.writtenTo == expected && read.baudrate == 4 && read.check == 2;
    });
    EXPECT_TRUE(wentWhereExpected);
    if (!row.writtenBeside) {
        EXPECT_EQ(inode(Beside()), inodeBefore) << "replaced";
        if (row.text) {
            EXPECT_EQ(ReadFile(Beside()), row.text);
            EXPECT_EQ(fs::status(Beside()).permissions(), row.mode);
        }
    }
    if (row.userCopy) {
        EXPECT_EQ(ReadFile(UserCopy()), row.userCopy);
    } else {
        EXPECT_FALSE(fs::exists(UserCopy()));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ParasetBeside, ::testing::ValuesIn(kBesides),
                         [](const auto& info) { return NameOf(info.param.name); });

// --- The tick ------------------------------------------------------------------------------------

class WindowTick : public WindowLifecycle {
protected:
    // A shown window whose tick the test drives itself, with the port open and no read on open.
    // The timer may still start and stop; only the test's ticks reach the handler.
    void StartWithOpenPortAndManualTicks() {
        Start();
        QObject::disconnect(form->Timer1, &QTimer::timeout, nullptr, nullptr);
        form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
        form->RunHandler(&Tmainform::Button5Click);
        ASSERT_EQ(objects.usart.PortOpen.load(), 1);
        library.TakeCalls();
    }
    void Tick(int times) {
        for (int i = 0; i < times; ++i) form->RunHandler(&Tmainform::Timer1Timer);
    }
    void TearDown() override {
        if (form) Close();
    }
};

// The tick runs only while something counts: a request outstanding, a write window open, or the
// automatic update's second with the port open. Otherwise nothing wakes the program.
TEST_F(WindowTick, RunsOnlyWhileSomethingCounts) {
    Start();
    const auto tickRunsAfterEvents = [&] {
        QTest::qWait(50);
        return form->Timer1->isActive();
    };
    EXPECT_FALSE(tickRunsAfterEvents()) << "port closed";
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->RunHandler(&Tmainform::Button5Click);
    ASSERT_EQ(objects.usart.PortOpen.load(), 1);
    EXPECT_FALSE(tickRunsAfterEvents()) << "port open, nothing outstanding, automatic update off";

    form->findChild<QPushButton*>("Button7")
        ->click();  // a read: the tick counts toward its time-out until the reply ends it
    EXPECT_TRUE(tickRunsAfterEvents()) << "read outstanding";
    EXPECT_GT(form->Timer1->remainingTime(), 10 * 10) << "woken at the time-out, not tick by tick";
    library.Feed(WithCrc({1, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}));
    library.Notification()(0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->Timer1->isActive(); })) << "the reply ended the read";

    form->findChild<QLineEdit*>("Edit29")->setText("1");
    form->findChild<QLineEdit*>("Edit30")->setText("0.1");
    form->findChild<QLineEdit*>("Edit21")->setText("0");
    form->findChild<QPushButton*>("Button14")->click();  // a write: the tick runs until its window closes
    library.Feed(WithCrc({1, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    library.Notification()(0);
    EXPECT_TRUE(tickRunsAfterEvents()) << "write window open";
    EXPECT_TRUE(ProcessEventsUntil([&] { return objects.communication.WritePending.load() == 0; }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->Timer1->isActive(); })) << "write window closed";

    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);  // the automatic update counts its seconds
    EXPECT_TRUE(tickRunsAfterEvents()) << "automatic update on";
    EXPECT_EQ(form->Timer1->interval(), 1000) << "only the second counts: one wake-up at its step";
    form->findChild<QPushButton*>("Button7")->click();
    QTest::qWait(20);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_GT(form->Timer1->remainingTime(), 10 * 10) << "a read outstanding wakes it only where a rule may fire";
    library.Feed(WithCrc({1, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}));
    library.Notification()(0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return form->Timer1->interval() > 10; })) << "back to waiting for the second";
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form->Timer1->isActive(); })) << "automatic update off";
    form->RunHandler(&Tmainform::Button5Click);
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    EXPECT_FALSE(tickRunsAfterEvents()) << "automatic update on, port closed";
}

// A write stopped by a field that does not convert sends nothing; with nothing else counting,
// its window still closes by itself and the next request leaves.
TEST_F(WindowTick, AWriteStoppedByItsFieldFreesTheMasterWhenItsWindowCloses) {
    Start();
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->RunHandler(&Tmainform::Button5Click);
    ASSERT_FALSE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    form->findChild<QLineEdit*>("Edit29")->setText("0,5");
    form->findChild<QPushButton*>("Button14")->click();
    EXPECT_EQ(dialogs.Taken().size(), 1u);
    EXPECT_TRUE(library.Written().empty());
    EXPECT_TRUE(ProcessEventsUntil([&] { return objects.communication.WritePending.load() == 0; }));
    form->findChild<QPushButton*>("Button4")->click();
    EXPECT_EQ(library.Written().size(), 1u) << "the stop did not leave";
}

// The ticks that passed while only the second counted are counted toward it when a request
// starts, and do not age the request: its time-out falls a whole second after it was sent.
TEST_F(WindowTick, TicksBeforeARequestCountTowardTheSecondOnly) {
    Start();
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->RunHandler(&Tmainform::Button5Click);
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    QTest::qWait(300);
    ASSERT_EQ(objects.sysTimer.TenthCount, 0) << "nothing counted before the wake-up";
    form->findChild<QPushButton*>("Button9")->click();
    QApplication::processEvents();
    EXPECT_GT(objects.sysTimer.TenthCount + objects.sysTimer.TickCount, 0) << "the time waited counts toward the second";
    EXPECT_EQ(objects.communication.Ticks.load(), 0) << "the read is not aged by the time before it";
}

TEST_F(WindowTick, EachCallAdvancesTicksAndTheStepDivider) {
    Tmainform window(objects.context, dialogs);  // not shown: no timer runs
    for (int i = 0; i < 125; ++i) window.RunHandler(&Tmainform::Timer1Timer);
    EXPECT_EQ(objects.communication.Ticks.load(), 125);
    EXPECT_EQ(objects.sysTimer.TickCount, 5);
    EXPECT_EQ(objects.sysTimer.TenthCount, 2);
}

TEST_F(WindowTick, AnUnansweredReadIsReportedOnceAsATimeout) {
    StartWithOpenPortAndManualTicks();
    form->findChild<QPushButton*>("Button9")->click();
    ASSERT_EQ(library.Written().size(), 1u);

    Tick(99);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Count(), 0u);
    Tick(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.Count() > 0; }));
    Tick(300);
    QTest::qWait(100);  // room for a second report, were one raised

    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, RecordingDialogs::Kind::MessageBox);
    EXPECT_EQ(shown[0].text, "通信超时！");
    EXPECT_EQ(shown[0].caption, "警告：");
    EXPECT_EQ(objects.communication.Busy.load(), 0);
    EXPECT_EQ(library.Written().size(), 1u);
    // The master is free again: the next read leaves.
    form->findChild<QPushButton*>("Button9")->click();
    EXPECT_EQ(library.Written().size(), 2u);
}

TEST_F(WindowTick, AnUnansweredAutomaticReadShowsTheInterruptionWithoutABox) {
    StartWithOpenPortAndManualTicks();
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    const std::vector<uint8_t> statusRead = WithCrc({1, 0x03, 0x00, 0x08, 0x00, 0x10});

    Tick(100);  // the first second
    ASSERT_TRUE(ProcessEventsUntil([&] { return library.Written().size() == 1; }));
    EXPECT_EQ(library.Written().front(), statusRead);
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "01 03 00 08 00 10 C5 C4 ");

    Tick(100);  // no reply: the time-out falls on the next second, which is passed over
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->findChild<QLabel*>("Label47")->text() == "通信中断"; }));
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(library.Written().size(), 1u);
    EXPECT_EQ(objects.usart.AutoReadPending.load(), 0);
}

// While the operator reads a box about a reply, the automatic update does not send; a second that
// came meanwhile and is still up when the box closes sends its read then.
TEST_F(WindowTick, ABoxAboutAReplyHoldsTheSecondUntilItCloses) {
    StartWithOpenPortAndManualTicks();
    form->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    Tick(100);
    ASSERT_TRUE(ProcessEventsUntil([&] { return library.Written().size() == 1; }));

    size_t writtenWhileUp = 0;
    dialogs.whileBoxIsUp = [&] {
        Tick(100);  // the next second
        QTest::qWait(50);
        writtenWhileUp = library.Written().size();
    };
    std::vector<uint8_t> reply{1, 0x03, 0x20};
    reply.resize(3 + 0x20, 0);
    reply = WithCrc(reply);
    reply.back() ^= 0xFF;  // a CRC error puts up a box
    library.Feed(reply);
    library.Notification()(0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(writtenWhileUp, 1u) << "a read left while the box was up";
    EXPECT_TRUE(ProcessEventsUntil([&] { return library.Written().size() == 2; })) << "the second was lost";
    dialogs.whileBoxIsUp = nullptr;
}

}  // namespace
