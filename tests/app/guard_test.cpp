// The one guard around every handler: whatever a handler throws ends as one simple message.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "dialogs.h"
#include "session/guard.h"
#include "qstring_printer.h"
#include "util/conversions.h"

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

}  // namespace
