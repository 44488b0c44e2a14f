// A pulled adapter on a window whose port is open on a scripted library: said once, the port
// closed, the same device reopened with the same line settings when the watch finds it back.

#include <QCoreApplication>
#include <QTest>

#include "window_probe.h"

namespace {

using veltro9::testing::ScriptedSerialLibrary;
using veltro9::testing::WindowWithOpenPort;

// Reports the loss of an open port to the main window and follows its watch until the port is open
// again or the watch ends. Pull() calls the library's loss notification and lets the window handle
// it; the watch then asks the finder, which notes the port in looked and answers with backAt. A
// test brings the device back by setting backAt, and scripts how opening it ends. Messages() and
// TakeCalls() empty what they return, so each call marks the start of the next stretch to be
// checked. This limit is for waits that end as soon as their condition holds.
constexpr int kPatienceMs = 10000;
// Comparing the whole list with this single entry checks the wording and that it was said once.
const std::vector<std::string> kGoneOnce = {"box 提示：串口设备已断开，插回后将自动重新打开。"};

class AdapterReplugTest : public WindowWithOpenPort {
protected:
    void SetUp() override {
        WindowWithOpenPort::SetUp();
        // Replaces the search for real devices, so a test decides when and under which name the
        // adapter is back.
        form.AdapterWatch().SetFinder([this](const veltro9::DeviceIdentity& gone) {
            looked.push_back(gone.port);
            return backAt;
        });
    }

    // The library's I/O thread reports the device gone; the window hears it on its own thread.
    void Pull() {
        const auto loss = library.Loss();
        ASSERT_TRUE(loss) << "the window registered no loss notification";
        loss();
        // The window handles the loss from its event loop; without this the checks would run
        // before it had heard of it.
        QCoreApplication::processEvents();
    }

    bool Reopened() {
        // qWaitFor runs the event loop while it waits, which the window needs to get on with
        // reopening. The result is false when the time runs out.
        return QTest::qWaitFor([&] { return objects.usart.PortOpen.load() == 1; }, kPatienceMs);
    }

    std::string backAt;  // what the watch finds: "" while the device is away
    std::vector<std::string> looked;
};

TEST_F(AdapterReplugTest, PulledAdapterIsSaidOnceAndItsPortClosed) {
    Pull();
    Pull();  // a second word about the same loss changes nothing
    EXPECT_EQ(Messages(), kGoneOnce);
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "打开串口");
    EXPECT_EQ(library.TakeCalls(), std::vector<std::string>{"Close ttyUSB1"});
    EXPECT_TRUE(form.AdapterWatch().Watching());
    EXPECT_TRUE(QTest::qWaitFor([&] { return looked.size() >= 2; }, kPatienceMs));  // silent over two looks
    EXPECT_FALSE(looked.empty()) << "nobody looked for the device";
    // The loss message was taken above, so anything found here would have come from the watch's
    // later looks.
    EXPECT_EQ(Messages(), std::vector<std::string>{}) << "the watch stays silent";
}

TEST_F(AdapterReplugTest, SameDeviceBackIsReopenedWithTheLineItHad) {
    // The line settings are changed before the loss, so the SetLine call after it must carry these
    // choices and not the ones the window started with.
    form.findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(4);
    Run(&Tmainform::ComboBox2Change);
    form.findChild<DropDownComboBox*>("ComboBox5")->setCurrentIndex(2);
    Run(&Tmainform::ComboBox5Change);
    form.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    Pull();
    // Drops the calls made by the setting changes and by the closing, so the list below starts
    // with the reopening.
    library.TakeCalls();
    backAt = "ttyUSB1";
    ASSERT_TRUE(Reopened());
    // The order is checked too: the port is opened first, then gets its line, its timeouts and its
    // receive notification.
    EXPECT_EQ(library.TakeCalls(), (std::vector<std::string>{"Open ttyUSB1", "SetLine ttyUSB1 16 27",
                                                             "SetTimeouts ttyUSB1 600 600",
                                                             "SetReceiveNotification ttyUSB1 1"}));
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "关闭串口");
    EXPECT_FALSE(form.AdapterWatch().Watching());
    EXPECT_TRUE(form.findChild<QCheckBox*>("CheckBox1")->isChecked()) << "the automatic update goes on";
    EXPECT_EQ(Messages(), kGoneOnce);
}

TEST_F(AdapterReplugTest, AdapterBackUnderAnotherNameIsOpenedThere) {
    Pull();
    backAt = "ttyUSB3";
    ASSERT_TRUE(Reopened());
    EXPECT_EQ(objects.usart.Port, "ttyUSB3");
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentText(), "ttyUSB3");
    // The finder is given the lost device's name, even though the port is later opened under a new
    // one.
    EXPECT_EQ(looked.front(), "ttyUSB1") << "the watch looks for the device that was open";
}

TEST_F(AdapterReplugTest, DeviceThatCannotBeOpenedYetIsTriedAgainQuietly) {
    Pull();
    Messages();
    // The device will be found but opening it fails, so the watch must go on without a message
    // until Open is scripted to succeed.
    library.Script(ScriptedSerialLibrary::Op::Open, -1);
    backAt = "ttyUSB1";
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked.size() >= 2; }, kPatienceMs));
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_TRUE(form.AdapterWatch().Watching());
    library.Script(ScriptedSerialLibrary::Op::Open, 0);
    ASSERT_TRUE(Reopened());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(AdapterReplugTest, OperatorsButtonEndsTheWatchAndOpensAsUsual) {
    Pull();
    library.TakeCalls();
    Run(&Tmainform::Button5Click);
    EXPECT_FALSE(form.AdapterWatch().Watching());
    EXPECT_EQ(library.TakeCalls().front(), "Open ttyUSB1");
    Run(&Tmainform::Button5Click);  // closed by the operator: nothing brings it back
    backAt = "ttyUSB1";
    // Nothing is expected to happen, so there is no condition to wait for. Three intervals give a
    // watch still running the time to look and reopen.
    QTest::qWait(3 * PortWatch::kIntervalMs);
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
}

TEST_F(AdapterReplugTest, ChoosingAnotherPortEndsTheWatch) {
    Pull();
    // Clears the list selection before typing, so the handler has to take the port from the text.
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(-1);
    form.findChild<DropDownComboBox*>("ComboBox1")->setEditText("ttyUSB7");
    Run(&Tmainform::ComboBox1Change);
    EXPECT_FALSE(form.AdapterWatch().Watching());
    EXPECT_EQ(objects.usart.Port, "ttyUSB7");
}

TEST_F(AdapterReplugTest, LossOfAPortTheOperatorClosedIsNoNews) {
    // The notification is fetched while the port is open and called after the operator closed it,
    // as a report that arrives late.
    const auto loss = library.Loss();
    Run(&Tmainform::Button5Click);
    Messages();
    loss();
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_FALSE(form.AdapterWatch().Watching());
}

// A gateway that went away is connected again in the background: one attempt at a time, however
// slow, and the window is told nothing more until it is back.
TEST_F(AdapterReplugTest, AGatewayIsReconnectedOneAttemptAtATime) {
    const std::string gateway = "tcp://127.0.0.1:1502";
    Run(&Tmainform::Button5Click);
    objects.usart.Port = gateway;
    Run(&Tmainform::Button5Click);
    // A gateway is opened in the background and the attempt stays pending until the test ends it,
    // here with success.
    ASSERT_TRUE(library.EndOpen(gateway, 0));
    ASSERT_TRUE(Reopened());
    Pull();
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 提示：与网关 " + gateway + " 的连接已断开，将自动重新连接。"});
    library.TakeCalls();
    backAt = gateway;
    // The finder reports the gateway at each look, but the first attempt is still held. Three
    // looks must therefore yield a single OpenInBackground call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked.size() >= 3; }, kPatienceMs));
    EXPECT_EQ(library.TakeCalls(), std::vector<std::string>{"OpenInBackground " + gateway})
        << "a second attempt began before the first had ended";
    ASSERT_TRUE(library.EndOpen(gateway, -1));
    // After the failed attempt a new one must be pending before the test can end it with success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.OpenHeld(gateway); }, kPatienceMs)) << "not tried again";
    ASSERT_TRUE(library.EndOpen(gateway, 0));
    ASSERT_TRUE(Reopened());
    EXPECT_FALSE(form.AdapterWatch().Watching());
    EXPECT_EQ(Messages(), std::vector<std::string>{}) << "the attempts are made without a word";
}

}  // namespace
