#pragma once
// What the tests of the main window look at and hand it: the messages shown as lines, what a
// control shows as the operator reads it, and a window whose port is open on a scripted library,
// to which a test hands replies as the receive notification does.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "scripted_serial_library.h"
#include "test_context.h"

namespace veltro9::testing {

using Seen = std::map<std::string, std::string>;  // control name → what the operator sees

// Records like RecordingDialogs; a test may look at the window "while the box is up".
class WatchingDialogs : public RecordingDialogs {
public:
    std::function<void()> whileBoxIsUp;
    void MessageBox(const QString& text, const QString& caption) override {
        if (whileBoxIsUp) whileBoxIsUp();
        RecordingDialogs::MessageBox(text, caption);
    }
};

// Each message as one line: how it was shown, its caption, its text.
inline std::vector<std::string> Lines(const std::vector<RecordingDialogs::Shown>& shown) {
    std::vector<std::string> lines;
    for (const auto& one : shown)
        lines.push_back((one.kind == RecordingDialogs::Kind::MessageBox ? "box "
                         : one.kind == RecordingDialogs::Kind::Question ? "question "
                                                                         : "message ") +
                        one.caption.toStdString() + one.text.toStdString());
    return lines;
}

// What a control shows: a text, a combo box's item ("(none) " and the field's text without one),
// a check mark.
inline std::string SeenIn(const Tmainform& form, const std::string& name) {
    QWidget* control = form.findChild<QWidget*>(QString::fromStdString(name));
    if (!control) return "no control " + name;
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentIndex() < 0 ? "(none) " + combo->currentText().toStdString()
                                         : combo->currentText().toStdString();
    if (auto* check = qobject_cast<QCheckBox*>(control)) return check->isChecked() ? "[x]" : "[ ]";
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
    return "unknown kind";
}

inline Seen SeenInAll(const Tmainform& form, const std::vector<std::string>& names) {
    Seen seen;
    for (const auto& name : names) seen[name] = SeenIn(form, name);
    return seen;
}

inline Seen SeenInAll(const Tmainform& form, const Seen& wanted) {
    Seen seen;
    for (const auto& entry : wanted) seen[entry.first] = SeenIn(form, entry.first);
    return seen;
}

// The window, not shown (no worker, no timer), with its port open on a scripted library and no
// read sent on opening. The test stands in for the receive notification, the worker and the tick.
class WindowWithOpenPort : public ::testing::Test {
protected:
    void SetUp() override {
        objects.usart.Port = "ttyUSB1";
        form.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
        Run(&Tmainform::Button5Click);
        ASSERT_EQ(objects.usart.PortOpen.load(), 1);
        library.TakeCalls();
    }

    void Run(Tmainform::Handler handler) { form.RunHandler(handler); }
    // The bytes arrive and the receive notification cuts them; what it hands to the UI thread
    // without waiting (the write announcement, the reply) is taken there.
    void Arrive(const std::vector<uint8_t>& bytes) {
        library.Feed(bytes);
        library.Notification()(0);
        QCoreApplication::processEvents();
    }
    // Whatever is still handed over to the UI thread is taken.
    void Process() { QCoreApplication::processEvents(); }
    void Tick(int ticks) {
        for (int i = 0; i < ticks; ++i) form.Timer1Timer();
    }
    std::vector<std::string> Messages() { return Lines(dialogs.Taken()); }

    ScriptedSerialLibrary library;
    TestContext objects{library};
    WatchingDialogs dialogs;
    Tmainform form{objects.context, dialogs};
};

}  // namespace veltro9::testing
