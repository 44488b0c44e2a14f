// The one guard around every handler: whatever a handler throws ends as one simple message, a
// file that cannot be written as a warning in the window's language.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "dialogs.h"
#include "file_reasons.h"
#include "session/guard.h"
#include "language.h"
#include "qstring_printer.h"
#include "util/conversions.h"
#include "util/ini_file.h"

namespace {

struct GuardRow {
    const char* name;
    std::function<void()> handler;
    int messages;
    const char* text;
};

const GuardRow kGuardRows[] = {
    {"nothing thrown", [] {}, 0, ""},
    {"integer conversion", [] { (void)veltro9::StrToInt(""); }, 1,
     "'' is not a valid integer value"},
    {"floating point conversion", [] { (void)veltro9::StrToFloat("1,5"); }, 1,
     "'1,5' is not a valid floating point value"},
    {"other standard exception", [] { throw std::out_of_range("index 9"); }, 1, "index 9"},
    {"foreign kind has an empty text", [] { throw 7; }, 1, ""},
};

void PrintTo(const GuardRow& row, std::ostream* out) { *out << row.name; }

class Guard : public ::testing::TestWithParam<GuardRow> {};

TEST_P(Guard, ShowsWhatWasThrownAsOneSimpleMessage) {
    RecordingDialogs dialogs;
    EXPECT_NO_THROW(RunGuarded(dialogs, GetParam().handler));
    const auto shown = dialogs.Taken();
    ASSERT_EQ(static_cast<int>(shown.size()), GetParam().messages);
    if (shown.empty()) return;
    EXPECT_EQ(shown[0].kind, RecordingDialogs::Kind::ShowMessage);
    EXPECT_EQ(shown[0].text.toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Handlers, Guard, ::testing::ValuesIn(kGuardRows), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

// A refused input is a message box with its caption: the window names the field in the operator's
// language and has already put the field before the operator.
TEST(RefusedInputGuard, ShowsItsTextUnderItsCaption) {
    RecordingDialogs dialogs;
    RunGuarded(dialogs, [] { throw RefusedInput(QStringLiteral("额定电流(A)：请输入数字，例如 1.50"), QStringLiteral("警告：")); });
    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, RecordingDialogs::Kind::MessageBox);
    EXPECT_EQ(shown[0].text, QStringLiteral("额定电流(A)：请输入数字，例如 1.50"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("警告："));
}

// A file that cannot be written, whichever handler met it: a warning box in the window's
// language, the file named, the reason the system gave worded as the window speaks.
TEST(Guard, AFileThatCannotBeWrittenIsAWarningInTheWindowsLanguage) {
    RecordingDialogs dialogs;
    const auto save = [] { throw veltro9::IniWriteError("/media/usb/b.ini", "No space left on device"); };
    RunGuarded(dialogs, save);
    LanguageSwitch language;
    ASSERT_TRUE(language.Apply(Language::English));
    RunGuarded(dialogs, save);
    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, RecordingDialogs::Kind::MessageBox);
    EXPECT_EQ(shown[0].text, QStringLiteral("无法写入文件“/media/usb/b.ini”：设备上没有空间"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("警告："));
    EXPECT_EQ(shown[1].text, QStringLiteral("Cannot write the file \"/media/usb/b.ini\": No space left on device"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Warning"));
}

// The profile file's reasons and the system's, as the window words them; parts that are reasons
// themselves are worded too, paths and numbers stay.
struct ReasonCase {
    const char* given;
    const char* chinese;
    const char* english;
};
const ReasonCase kReasonCases[] = {
    {"No space left on device", "设备上没有空间", "No space left on device"},
    {"not a regular file", "不是普通文件", "not a regular file"},
    {"the file is larger than 65536 bytes", "文件大于 65536 字节", "the file is larger than 65536 bytes"},
    {"no file can be made in its folder '/sys' (Permission denied)", "无法在其文件夹“/sys”中新建文件（权限不够）",
     "no file can be made in its folder '/sys' (Permission denied)"},
    {"its owner and group cannot be kept (Operation not permitted)", "无法保留它的所有者和组（不允许的操作）",
     "its owner and group cannot be kept (Operation not permitted)"},
    {"Read-only file system; what it held is kept in '/srv/.ini-save-Ab12'",
     "只读文件系统；它原来的内容保存在“/srv/.ini-save-Ab12”",
     "Read-only file system; what it held is kept in '/srv/.ini-save-Ab12'"},
    {"There is not enough space on the disk", "磁盘空间不足", "There is not enough space on the disk"},
    // Qt's own, where its translation is not installed; the same reason in the same words.
    {"Filename refers to a directory", "是一个目录", "Is a directory"},
    {"Existing file /srv/c.csv is not writable", "已有的文件 /srv/c.csv 不可写", "Existing file /srv/c.csv is not writable"},
    // A reason the table does not know is shown as the system gave it.
    {"Stale file handle", "Stale file handle", "Stale file handle"},
    {"no file can be made in its folder '/x' (Stale file handle)", "无法在其文件夹“/x”中新建文件（Stale file handle）",
     "no file can be made in its folder '/x' (Stale file handle)"},
};

TEST(FileReasons, AreWordedInTheWindowsLanguage) {
    for (const ReasonCase& c : kReasonCases) EXPECT_EQ(FileReasonText(c.given), QString::fromUtf8(c.chinese)) << c.given;
    LanguageSwitch language;
    ASSERT_TRUE(language.Apply(Language::English));
    for (const ReasonCase& c : kReasonCases) EXPECT_EQ(FileReasonText(c.given), QString::fromUtf8(c.english)) << c.given;
}

}  // namespace
