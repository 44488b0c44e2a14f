#pragma once
// The real main window with the real serial library against veltro9-sim on a pseudo-terminal,
// driven the operator's way: type the device into the port box, press the buttons, tick the boxes.
// Messages are recorded instead of shown. Deadlines are generous because the sanitizer builds are
// slow; nothing here measures time.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "fault_options.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "port_library.h"
#include "sim_process.h"
#include "test_context.h"
#include "window_probe.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace veltro9::e2e {

using Args = std::vector<std::string>;

inline constexpr int kPatienceMs = 15000;  // for something that must happen
inline constexpr int kQuietMs = 2500;      // for something that must not, at most: well past the 1 s time-out

// The simulator's supply voltage, chosen apart from its default so that R22 proves the decode.
inline constexpr char kSupplyVolts[] = "36";

inline std::string Opt(const veltro9::sim::OptionInfo& option) { return option.name; }

using veltro9::testing::Lines;
using veltro9::testing::WatchingDialogs;

template <typename Condition>
bool WaitUntil(Condition condition, int patienceMs = kPatienceMs) {
    QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QTest::qWait(5);
    }
    return true;
}

inline void Settle(int ms) { QTest::qWait(ms); }

inline void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

class WindowOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The motor control page reads nothing when the port opens.
        form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet1"));
    }

    void TearDown() override {
        if (form) CloseWindow();
        // After the window, before the master objects go: no notification may outlive them.
        library.Close(objects.usart.Port);
        if (sim) {
            EXPECT_EQ(sim->Stderr().find("too soon:"), std::string::npos) << sim->Stderr();
        }
    }

    // The simulator counts every request that runs into the frame before it.
    void StartSimulator(Args args) {
        args.insert(args.end(), {Opt(veltro9::sim::kOptSupplyVoltage), kSupplyVolts, Opt(veltro9::sim::kOptGapCheck)});
        sim.reset();
        sim = std::make_unique<veltro9::sim::test::SimProcess>(args, work.path().toStdString());
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
    }

    void TypePortName(const std::string& path) {
        QLineEdit* field = form->findChild<DropDownComboBox*>("ComboBox1")->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(path));
    }

    void OpenSimulatorPort() {
        TypePortName(sim->Path());
        Click(form->findChild<QPushButton*>("Button5"));
        ASSERT_EQ(objects.usart.PortOpen.load(), 1) << ::testing::PrintToString(Lines(dialogs.Taken()));
        ASSERT_EQ(form->findChild<QPushButton*>("Button5")->text(), "关闭串口");
    }

    void CheckAutoUpdate() {
        Click(form->findChild<QCheckBox*>("CheckBox1"));
        ASSERT_TRUE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    }

    bool MasterFree() { return objects.communication.Check() == veltro9::COMMUNICATION::Gate::Free; }

    // Nothing more can come on its own: no request outstanding, no write window open, and the
    // tick asleep with nothing left to count. With the automatic update on it never rests.
    bool AtRest() {
        const auto& communication = objects.communication;
        return communication.Busy.load() == 0 && communication.WritePending.load() == 0 && !form->Timer1->isActive();
    }

    // For something that must not happen: waits, at most kQuietMs, until the window has been at
    // rest for some looks in a row, so that what another thread posted as a request ended has
    // been handled too.
    void SettleAtRest() {
        int restingLooks = 0;
        WaitUntil([&] { return (restingLooks = AtRest() ? restingLooks + 1 : 0) >= 10; }, kQuietMs);
    }

    // A manual read by the button; the master must be free so that the click is not dropped.
    void PressRead(QPushButton* button) {
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        form->findChild<QLineEdit*>("Edit1")->clear();
        Click(button);
        ASSERT_FALSE(form->findChild<QLineEdit*>("Edit1")->text().isEmpty()) << "the request did not leave";
    }

    void CloseWindow() {
        form->close();
        QCoreApplication::processEvents();
        form.reset();
    }

    QTemporaryDir work;
    std::unique_ptr<veltro9::sim::test::SimProcess> sim;
    veltro9::PortLibrary library;  // serial ports and gateways alike
    TestContext objects{library};
    WatchingDialogs dialogs;
    std::unique_ptr<Tmainform> form = std::make_unique<Tmainform>(objects.context, dialogs);
};

}  // namespace veltro9::e2e
