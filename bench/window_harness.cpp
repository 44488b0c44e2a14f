/*
 * Drives the real form by acting on controls found by object name and by running the Qt event loop
 * for fixed times. OpenPort judges success by the port's open flag, falling back on the recorded
 * dialog texts.
 */
#include "window_harness.h"

#include <QEventLoop>
#include <QTimer>

namespace veltro9::bench {
namespace {
constexpr std::chrono::milliseconds kShowSettle{200};
}

void RunEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    // Other events are handled while this blocks, so form handlers and timers can run before it
    // returns.
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

WindowUnderTest::WindowUnderTest() {
    form_.show();
    RunEventLoopFor(kShowSettle);
}

WindowUnderTest::~WindowUnderTest() {
    // Closing runs FormDestroy, which stops the hand-overs before the controls go away.
    form_.close();
}

std::string WindowUnderTest::OpenPort(const std::string& path) {
    form_.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(-1);
    form_.findChild<DropDownComboBox*>("ComboBox1")->setEditText(QString::fromStdString(path));
    form_.RunHandler(&Tmainform::ComboBox1Change);
    form_.findChild<QPushButton*>("Button5")->click();
    if (test_.usart.PortOpen.load() == 1) return "";
    // This is the whole history, so messages from before this call are included.
    const std::string said = MessagesShown();
    return said.empty() ? "the port did not open and nothing was said" : said;
}

void WindowUnderTest::SetAutoUpdate(bool on) { form_.findChild<QCheckBox*>("CheckBox1")->setChecked(on); }

std::string WindowUnderTest::MessagesShown() {
    for (const auto& message : dialogs_.Taken()) shown_.push_back(message.text);
    std::string all;
    // Testing `all` for emptiness means leading empty texts add no line: "", "a", "b" gives
    // "a\nb".
    for (const QString& text : shown_) all += (all.empty() ? "" : "\n") + text.toStdString();
    return all;
}

}  // namespace veltro9::bench
