// The serial port as the operator handles it: opening and closing with every failing step,
// choosing a port, line settings, the device address, the port list and reads on a closed port.
// The window is not shown, so no tick runs; handlers are reached through their controls or
// through RunHandler, the guard every event goes through.

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "port_discovery.h"
#include "util/hex_bytes.h"
#include "qstring_printer.h"
#include "scripted_serial_library.h"
#include "link/port_name.h"
#include "link/sim_announcement.h"
#include "test_context.h"

namespace {

using veltro9::testing::ScriptedSerialLibrary;
using veltro9::testing::WithCrc;
using Op = ScriptedSerialLibrary::Op;
using Calls = std::vector<std::string>;
using Kind = RecordingDialogs::Kind;

// Drives the main window's form against a scripted serial library and recorded dialogs, and checks
// how the port behaves for the operator. A test sets a control, runs the handler, then compares
// three records: the calls the library logged, the bytes written and the boxes shown. Taking the
// calls or dialogs empties their record, so a helper that opens the port takes both first and the
// test sees what followed. The derived fixtures build on one base that leaves a closed port with
// known line settings; table rows feed most variants. A gateway address takes a second path, where
// the outcome of the open arrives later through the event loop.
constexpr const char* kPort = "ttyUSB1";

// Turns a row's name into a test name googletest accepts: whatever is not a letter or digit
// becomes an underscore, so "time-outs" gives "time_outs". Two names in one table that differ only
// in such characters would collide, and test names within a suite must be unique.
std::string NameOf(const char* text) {
    std::string name = text;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The read request the master sends to device address 1.
std::vector<uint8_t> ReadRequest(uint16_t start, uint16_t count) {
    // Function 3 with start and count, high byte first, then the CRC. ReadRequest(40, 18) is 01 03
    // 00 28 00 12 plus its CRC.
    return WithCrc({1, 0x03, uint8_t(start >> 8), uint8_t(start), uint8_t(count >> 8), uint8_t(count)});
}

class PortControl : public ::testing::Test {
protected:
    // Leaves the port closed with baud code 16 and line mode 27, the "16 27" in the expected
    // SetLine calls below. Setting the indexes is followed by running the handlers, which store
    // the codes; with the port closed, neither may reach the library.
    void SetUp() override {
        objects.usart.Port = kPort;
        // 115200 baud, odd parity: the codes the open must hand to the library.
        form.findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(4);
        form.findChild<DropDownComboBox*>("ComboBox5")->setCurrentIndex(2);
        Run(&Tmainform::ComboBox2Change);
        Run(&Tmainform::ComboBox5Change);
        ASSERT_TRUE(library.TakeCalls().empty());
    }

    // Takes a member function of the form, so a test can run a handler without the event that
    // would normally cause it.
    void Run(Tmainform::Handler handler) { form.RunHandler(handler); }

    // Opens through the button, then discards the library calls and dialogs of the open. Bytes
    // written are not discarded, so a test that counts telegrams must keep the open from sending a
    // read. A failed ASSERT here leaves this helper, not the calling test.
    void OpenPort() {
        Run(&Tmainform::Button5Click);
        ASSERT_EQ(objects.usart.PortOpen.load(), 1);
        library.TakeCalls();
        dialogs.Taken();
    }

    // Takes the dialogs, so a second call in the same test expects a new message. Checks for the
    // plain message kind; the warning boxes with a caption are checked by their own tests.
    void ExpectOneSimpleMessage(const char* text) {
        const auto shown = dialogs.Taken();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, Kind::ShowMessage);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(text));
    }

    // Checks the flag and the caption together, since the one button opens or closes depending on
    // the state and its text must agree with it.
    void ExpectClosed() {
        EXPECT_EQ(objects.usart.PortOpen.load(), 0);
        EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "打开串口");
    }

    void ExpectOpen() {
        EXPECT_EQ(objects.usart.PortOpen.load(), 1);
        EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "关闭串口");
    }

    ScriptedSerialLibrary library;  // outlives the port object, which closes its port at the end
    TestContext objects{library};
    RecordingDialogs dialogs;
    // Members are destroyed in reverse order, so the form goes before the dialogs, the objects and
    // the library it was given. Keep it last.
    Tmainform form{objects.context, dialogs};
};

// --- Opening ---------------------------------------------------------------------------------

const Calls kFullOpen = {"Open ttyUSB1", "SetLine ttyUSB1 16 27", "SetTimeouts ttyUSB1 600 600",
                         "SetReceiveNotification ttyUSB1 1"};

// The order matters as much as the calls: the line and time-outs are set before the receive
// notification is asked for.
TEST_F(PortControl, OpenCallsTheLibraryInOrderAndShowsTheCloseCaption) {
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), kFullOpen);
    ExpectOpen();
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_TRUE(library.Notification() != nullptr);
}

struct OpenFailureRow {
    const char* name;
    // The library operation scripted to fail; the steps before it succeed.
    Op failing;
    const char* message;
    // The whole call log of the failed attempt. Once Open has succeeded, a later failure must end
    // with a Close; a failed Open has nothing to close.
    Calls calls;
};
// googletest finds this by the type of its argument and prints the row's name in failure messages
// instead of the raw bytes of the struct. It has to stay in the same namespace as the row type.
void PrintTo(const OpenFailureRow& row, std::ostream* out) { *out << row.name; }

const OpenFailureRow kOpenFailures[] = {
    {"open", Op::Open, "串口打开失败，请检查串口是否存在或已经被占用！", {"Open ttyUSB1"}},
    {"set line", Op::SetLine, "串口参数设置失败！",
     {"Open ttyUSB1", "SetLine ttyUSB1 16 27", "Close ttyUSB1"}},
    {"time-outs", Op::SetTimeouts, "串口超时设置失败！",
     {"Open ttyUSB1", "SetLine ttyUSB1 16 27", "SetTimeouts ttyUSB1 600 600", "Close ttyUSB1"}},
    {"receive notification", Op::SetReceiveNotification, "串口接收设置失败！",
     {"Open ttyUSB1", "SetLine ttyUSB1 16 27", "SetTimeouts ttyUSB1 600 600",
      "SetReceiveNotification ttyUSB1 1", "Close ttyUSB1"}},
};

class OpenFailure : public PortControl, public ::testing::WithParamInterface<OpenFailureRow> {};

TEST_P(OpenFailure, ShowsItsMessageLeavesThePortClosedAndTheNextOpenWorks) {
    // A scripted result stays in force until it is scripted again, which is why the same operation
    // is set back to 0 before the second attempt.
    library.Script(GetParam().failing, -1);
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), GetParam().calls);
    ExpectOneSimpleMessage(GetParam().message);
    ExpectClosed();
    EXPECT_TRUE(library.Written().empty());

    library.Script(GetParam().failing, 0);
    Run(&Tmainform::Button5Click);
    // The full sequence from Open onwards shows that the failed attempt left no half-open state
    // behind: no step is skipped and no extra Close comes first.
    EXPECT_EQ(library.TakeCalls(), kFullOpen);
    ExpectOpen();
}

INSTANTIATE_TEST_SUITE_P(EachStep, OpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return NameOf(info.param.name); });

// --- A gateway, opened in the background ----------------------------------------------------

constexpr const char* kGateway = "rtu+tcp://127.0.0.1:4001";
// What follows once the gateway has accepted. There is no Open entry, because the background open
// was already logged and taken in the fixture's SetUp.
const Calls kGatewaySetUp = {"SetLine rtu+tcp://127.0.0.1:4001 16 27",
                             "SetTimeouts rtu+tcp://127.0.0.1:4001 600 600",
                             "SetReceiveNotification rtu+tcp://127.0.0.1:4001 1"};

class GatewayOpen : public PortControl {
protected:
    // Each test starts with the attempt under way: the button has been pressed, the one call
    // logged is the background open, and no result has come yet.
    void SetUp() override {
        PortControl::SetUp();
        objects.usart.Port = kGateway;
        Run(&Tmainform::Button5Click);
        ASSERT_EQ(library.TakeCalls(), Calls{"OpenInBackground rtu+tcp://127.0.0.1:4001"});
    }
    // What the library's I/O thread says reaches the window through its event loop.
    void EndOpen(int32_t result) {
        // Ends the held attempt with the given result, 0 for success. The window hears of it when
        // events are processed, so without the next line the checks would still see the connecting
        // state.
        ASSERT_TRUE(library.EndOpen(kGateway, result)) << "no open was under way";
        QCoreApplication::processEvents();
    }
    // The third state of the button: the port does not count as open yet, but the caption offers
    // to cancel and not to open.
    void ExpectConnecting() {
        EXPECT_EQ(objects.usart.PortOpen.load(), 0);
        EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "取消连接");
        EXPECT_EQ(dialogs.Count(), 0u);
    }
};

TEST_F(GatewayOpen, TheWindowWaitsForNothingAndOpensWhenTheGatewayAccepts) {
    ExpectConnecting();
    EndOpen(0);
    EXPECT_EQ(library.TakeCalls(), kGatewaySetUp);
    ExpectOpen();
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(GatewayOpen, AGatewayThatCannotBeReachedIsSaidAndTheNextOpenWorks) {
    // A failed background open is followed by no Close call, unlike a failure in a later set-up
    // step.
    EndOpen(-1);
    ExpectOneSimpleMessage("无法连接网关 127.0.0.1:4001（rtu+tcp://127.0.0.1:4001）：");
    ExpectClosed();
    EXPECT_EQ(library.TakeCalls(), Calls{});
    Run(&Tmainform::Button5Click);
    EndOpen(0);
    ExpectOpen();
}

// Called off by the button, by choosing another port, or by the window going: the attempt is
// closed and whatever it comes to is not taken, even a success already on its way.
TEST_F(GatewayOpen, ButtonPressedWhileConnectingCallsItOff) {
    // The second press of the same button: while an attempt is under way it cancels it, where
    // otherwise it would open or close.
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), Calls{"Close rtu+tcp://127.0.0.1:4001"});
    QCoreApplication::processEvents();
    ExpectClosed();
    EXPECT_EQ(dialogs.Count(), 0u) << "calling it off is no failure to report";
    EXPECT_FALSE(library.OpenHeld(kGateway));
}

TEST_F(GatewayOpen, ASuccessOnItsWayWhenCalledOffIsNotTaken) {
    // Calls the library directly and not the fixture's EndOpen, which would process events and let
    // the window take the success before the button is pressed.
    ASSERT_TRUE(library.EndOpen(kGateway, 0));  // said, not yet heard by the window
    Run(&Tmainform::Button5Click);
    QCoreApplication::processEvents();
    // The Close stands alone: had the late success been taken, the SetLine, SetTimeouts and
    // SetReceiveNotification calls would follow it.
    EXPECT_EQ(library.TakeCalls(), Calls{"Close rtu+tcp://127.0.0.1:4001"});
    ExpectClosed();
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(GatewayOpen, ChoosingAnotherPortWhileConnectingCallsItOff) {
    // Index -1 means no list item is selected, so the text set next counts as typed by the
    // operator.
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(-1);
    form.findChild<DropDownComboBox*>("ComboBox1")->setEditText(kPort);
    Run(&Tmainform::ComboBox1Change);
    QCoreApplication::processEvents();
    EXPECT_EQ(library.TakeCalls(), Calls{"Close rtu+tcp://127.0.0.1:4001"});
    ExpectClosed();
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), kFullOpen) << "the serial port opens as always";
}

// The caption must be reworded for the state the button is in; falling back to the open caption on
// a language change would hide that an attempt is running.
TEST_F(GatewayOpen, TheCaptionFollowsTheLanguageWhileConnecting) {
    form.findChild<QAction*>("English1")->trigger();
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "Cancel connecting");
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(form.findChild<QPushButton*>("Button5")->text(), "取消连接");
}

struct ReadOnOpenRow {
    const char* name;
    int page;
    bool autoRead;  // CheckBox3 "自动更新参数"
    // The telegrams expected after the open, in order; an empty list means that nothing may be
    // sent.
    std::vector<std::vector<uint8_t>> written;
};
void PrintTo(const ReadOnOpenRow& row, std::ostream* out) { *out << row.name; }

// The page decides which block is read, and the check box decides whether it is read at all. Pages
// 1 and 4 are repeated with the box off to show that the page alone sends nothing.
const ReadOnOpenRow kReadsOnOpen[] = {
    {"motor control page reads nothing", 0, true, {}},
    {"motor parameters", 1, true, {ReadRequest(40, 18)}},
    {"system parameters", 2, true, {ReadRequest(64, 9)}},
    {"PID parameters", 3, true, {ReadRequest(74, 6)}},
    {"communication parameters", 4, true, {ReadRequest(80, 10)}},
    {"motor parameters without auto update", 1, false, {}},
    {"communication parameters without auto update", 4, false, {}},
};

class ReadOnOpen : public PortControl, public ::testing::WithParamInterface<ReadOnOpenRow> {};

TEST_P(ReadOnOpen, SendsTheActivePagesRead) {
    // Both the box and the page are set before the open, since it is the open that looks at them.
    form.findChild<QCheckBox*>("CheckBox3")->setChecked(GetParam().autoRead);
    form.findChild<QTabWidget*>("PageControl1")
        ->setCurrentIndex(GetParam().page);  // page entry with the port closed sends nothing
    ASSERT_TRUE(library.Written().empty());
    Run(&Tmainform::Button5Click);
    ExpectOpen();
    EXPECT_EQ(library.Written(), GetParam().written);
    EXPECT_EQ(dialogs.Count(), 0u);
    // The guard is needed because front() on an empty list is undefined. A sent read also appears
    // as hex text in Edit1 and leaves the master busy, as no reply is fed here.
    if (!GetParam().written.empty()) {
        const auto& sent = GetParam().written.front();
        EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text().toStdString(),
                  veltro9::FormatHexBytes(sent.data(), uint16_t(sent.size())));
        EXPECT_EQ(objects.communication.Busy.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ByPage, ReadOnOpen, ::testing::ValuesIn(kReadsOnOpen),
                         [](const auto& info) { return NameOf(info.param.name); });

// --- Closing ---------------------------------------------------------------------------------

TEST_F(PortControl, CloseClosesThePortAndShowsTheOpenCaption) {
    OpenPort();
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), Calls{"Close ttyUSB1"});
    ExpectClosed();
    EXPECT_EQ(dialogs.Count(), 0u);
}

// A failed close must not pretend to have worked: the flag stays 1 and the button still offers to
// close, so the operator can try again.
TEST_F(PortControl, FailedCloseShowsItsMessageAndThePortStaysOpen) {
    OpenPort();
    library.Script(Op::Close, -1);
    Run(&Tmainform::Button5Click);
    EXPECT_EQ(library.TakeCalls(), Calls{"Close ttyUSB1"});
    ExpectOneSimpleMessage("串口关闭失败！");
    ExpectOpen();
}

// --- Choosing the port -----------------------------------------------------------------------

struct PortChoiceRow {
    const char* name;
    QStringList items;
    int selected;  // -1: the operator typed `typed`
    // Used when `selected` is -1; ignored for a listed item.
    const char* typed;
    const char* port;
};
void PrintTo(const PortChoiceRow& row, std::ostream* out) { *out << row.name; }

// A listed item yields the part before its first blank, so "ttyUSB1 FT232R USB UART " gives
// "ttyUSB1". Typed text loses the blanks around it but keeps those inside: "/tmp/my port" stays
// whole, where the rule for items would cut it to "/tmp/my".
const PortChoiceRow kPortChoices[] = {
    {"item with its device name", {"ttyS0 ttyS0 ", "ttyUSB1 FT232R USB UART "}, 1, "", "ttyUSB1"},
    {"item without a blank", {"COM12"}, 0, "", "COM12"},
    {"typed device path", {"ttyS0 ttyS0 "}, -1, "/dev/pts/4", "/dev/pts/4"},
    {"typed name with blanks around it", {}, -1, "  ttyACM0 ", "ttyACM0"},
    {"typed path with a blank inside", {}, -1, "/tmp/my port", "/tmp/my port"},
};

class PortChoice : public PortControl, public ::testing::WithParamInterface<PortChoiceRow> {
protected:
    void Choose() {
        form.findChild<DropDownComboBox*>("ComboBox1")->clear();
        form.findChild<DropDownComboBox*>("ComboBox1")->addItems(GetParam().items);
        // Filling an empty combo box makes Qt select its first item, so the typed rows need this
        // explicit -1 to leave nothing selected.
        form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(GetParam().selected);
        if (GetParam().selected < 0)
            form.findChild<DropDownComboBox*>("ComboBox1")->setEditText(QString::fromUtf8(GetParam().typed));
        Run(&Tmainform::ComboBox1Change);
    }
};

TEST_P(PortChoice, TakesThePortNameAndOpensNothing) {
    Choose();
    EXPECT_EQ(objects.usart.Port, GetParam().port);
    EXPECT_TRUE(library.TakeCalls().empty());
    ExpectClosed();
    EXPECT_EQ(dialogs.Count(), 0u);
}

// The first row picks ttyUSB1 while ttyUSB1 is open, and even then the port is closed. The new
// port is stored but not opened.
TEST_P(PortChoice, WhileOpenClosesTheOldPortFirst) {
    OpenPort();
    Choose();
    EXPECT_EQ(library.TakeCalls(), Calls{"Close ttyUSB1"});
    EXPECT_EQ(objects.usart.Port, GetParam().port);
    ExpectClosed();
    EXPECT_EQ(dialogs.Count(), 0u);
}

// The list dropped down and left without a pick must not leave an empty field beside "关闭串口".
TEST_P(PortChoice, ListLeftWithoutAPickShowsThePortInUseAgain) {
    Choose();
    Run(&Tmainform::Button5Click);
    ExpectOpen();
    // Opening the list empties the field, and Escape ends it without a choice. The port in use
    // must then be shown again, whether it came from an item or was typed.
    form.findChild<DropDownComboBox*>("ComboBox1")->showPopup();
    QTest::keyClick(form.findChild<DropDownComboBox*>("ComboBox1")->view(), Qt::Key_Escape);
    EXPECT_FALSE(form.findChild<DropDownComboBox*>("ComboBox1")->view()->isVisible());
    // An item shows the port name first; a typed name stands whole.
    const std::string shown = form.findChild<DropDownComboBox*>("ComboBox1")->currentText().toStdString();
    // The whole text is compared first because a typed path may contain a blank, and taking a name
    // out of it as if it were an item would not give the port.
    EXPECT_TRUE(shown == GetParam().port || veltro9::PortNameFromItem(shown) == GetParam().port) << shown;
    EXPECT_EQ(objects.usart.Port, GetParam().port);
    ExpectOpen();
}

INSTANTIATE_TEST_SUITE_P(Items, PortChoice, ::testing::ValuesIn(kPortChoices),
                         [](const auto& info) { return NameOf(info.param.name); });

// Links the choice to the next open: the name taken from the item, not the kPort of SetUp, must be
// the one handed to the library.
TEST_F(PortControl, ThePortChosenIsTheOneOpenedNext) {
    form.findChild<DropDownComboBox*>("ComboBox1")->clear();
    form.findChild<DropDownComboBox*>("ComboBox1")->addItems({"ttyUSB7 CP2102 "});
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(0);
    Run(&Tmainform::ComboBox1Change);
    Run(&Tmainform::Button5Click);
    const Calls calls = library.TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Open ttyUSB7");
}

// --- Baud rate and parity --------------------------------------------------------------------

struct LineChoiceRow {
    const char* name;
    int baudIndex;
    int lineIndex;
    int baudCode;
    int lineMode;
};
void PrintTo(const LineChoiceRow& row, std::ostream* out) { *out << row.name; }

// The baud code is the item's index plus 12, so index 4 gives 16 and no selection, -1, gives 11.
// The line modes follow no such sum: the four items give 3, 11, 27 and 7, and no selection gives
// 3, the same as the first item.
const LineChoiceRow kLineChoices[] = {
    {"9600 none 1 stop", 0, 0, 12, 3},
    {"19200 even", 1, 1, 13, 11},
    {"38400 odd", 2, 2, 14, 27},
    {"57600 two stop bits", 3, 3, 15, 7},
    {"115200 none", 4, 0, 16, 3},
    {"no baud item no parity item", -1, -1, 11, 3},
};

class LineChoice : public PortControl, public ::testing::WithParamInterface<LineChoiceRow> {
protected:
    // Baud first, then parity, each with its handler. With the port open this gives two SetLine
    // calls, and their order is what the test below relies on.
    void Choose() {
        form.findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(GetParam().baudIndex);
        Run(&Tmainform::ComboBox2Change);
        form.findChild<DropDownComboBox*>("ComboBox5")->setCurrentIndex(GetParam().lineIndex);
        Run(&Tmainform::ComboBox5Change);
    }
    // Builds the log entry to compare with: SetLine(13, 11) gives "SetLine ttyUSB1 13 11".
    std::string SetLine(int baudCode, int lineMode) {
        return "SetLine ttyUSB1 " + std::to_string(baudCode) + " " + std::to_string(lineMode);
    }
};

TEST_P(LineChoice, WhileClosedIsOnlyStored) {
    Choose();
    EXPECT_EQ(objects.usart.BaudCode, GetParam().baudCode);
    EXPECT_EQ(objects.usart.LineMode(), uint32_t(GetParam().lineMode));
    EXPECT_TRUE(library.TakeCalls().empty());
    Run(&Tmainform::Button5Click);
    const Calls calls = library.TakeCalls();
    // Entry 0 is the Open and entry 1 the SetLine, so the size is checked before the index is
    // used.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], SetLine(GetParam().baudCode, GetParam().lineMode));
}

// Each handler sends the complete pair of codes, even if its own has not changed: the row "115200
// none" keeps code 16 and still sends "16 27" before "16 3".
TEST_P(LineChoice, WhileOpenReachesThePortAtOnce) {
    OpenPort();
    Choose();
    // The baud change goes out with the old line mode 27, the parity change with the new baud code.
    EXPECT_EQ(library.TakeCalls(), (Calls{SetLine(GetParam().baudCode, 27),
                                          SetLine(GetParam().baudCode, GetParam().lineMode)}));
    ExpectOpen();
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, LineChoice, ::testing::ValuesIn(kLineChoices),
                         [](const auto& info) { return NameOf(info.param.name); });

TEST_F(PortControl, FailedLineChangeWhileOpenShowsItsMessageKeepsTheNewCodeAndThePortOpen) {
    OpenPort();
    // Stays in force for both changes below, so each of them fails and shows its own message.
    library.Script(Op::SetLine, -1);
    form.findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(3);
    Run(&Tmainform::ComboBox2Change);
    ExpectOneSimpleMessage("串口参数设置失败！");
    EXPECT_EQ(objects.usart.BaudCode, 15);

    form.findChild<DropDownComboBox*>("ComboBox5")->setCurrentIndex(1);
    Run(&Tmainform::ComboBox5Change);
    ExpectOneSimpleMessage("串口参数设置失败！");
    EXPECT_EQ(objects.usart.LineMode(), 11u);
    // The second call carries 15, the baud code whose own SetLine failed: a failed change is kept
    // and goes out with the next one.
    EXPECT_EQ(library.TakeCalls(), (Calls{"SetLine ttyUSB1 15 27", "SetLine ttyUSB1 15 11"}));
    ExpectOpen();
}

// --- Device address --------------------------------------------------------------------------

struct AddressRow {
    const char* name;
    const char* text;
    int address;  // what DeviceAddress holds afterwards (it starts at 7)
    const char* message;
};
void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }

// Numbers within 32 bits keep their low eight bits: 256 gives 0, 257 gives 1, -1 gives 255.
// 4294967297 is 2 to the 32nd plus 1 and would give 1 if cut the same way, but it is refused.
// Refused texts leave the address at 7. The long text is quoted by its first 39 characters and an
// ellipsis.
const AddressRow kAddresses[] = {
    {"broadcast", "0", 0, nullptr},
    {"highest", "255", 255, nullptr},
    {"256 wraps to broadcast", "256", 0, nullptr},
    {"257 wraps to 1", "257", 1, nullptr},
    {"minus 1 wraps to 255", "-1", 255, nullptr},
    {"not a number", "abc", 7, "设备地址：“abc”不是整数，请输入整数，例如 100"},
    {"empty", "", 7, "设备地址：“”不是整数，请输入整数，例如 100"},
    {"beyond 32 bits", "4294967297", 7, "设备地址：“4294967297”数值太大，无法发送，例如 100"},
    // A pasted page is quoted by its start.
    {"pasted text", "1234567890abcdefghijklmnopqrstuvwxyz0123456789", 7,
     "设备地址：“1234567890abcdefghijklmnopqrstuvwxyz012…”不是整数，请输入整数，例如 100"},
};

class DeviceAddress : public PortControl, public ::testing::WithParamInterface<AddressRow> {};

TEST_P(DeviceAddress, KeepsTheLowEightBitsOrReportsTheConversionError) {
    // No accepted row gives 7, so finding it afterwards shows that the refused text changed
    // nothing.
    objects.communication.DeviceAddress = 7;
    form.findChild<QLineEdit*>("Edit52")->setText(QString::fromUtf8(GetParam().text));
    Run(&Tmainform::Edit52Exit);
    EXPECT_EQ(objects.communication.DeviceAddress.load(), GetParam().address);
    if (GetParam().message == nullptr) {
        EXPECT_EQ(dialogs.Count(), 0u);
    } else {
        // Named by the label beside the field, in a warning box.
        const auto shown = dialogs.Taken();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, Kind::MessageBox);
        EXPECT_EQ(shown[0].caption, "警告：");
        EXPECT_EQ(shown[0].text, QString::fromUtf8(GetParam().message));
    }
    // The address is only stored; leaving the field causes no traffic.
    EXPECT_TRUE(library.TakeCalls().empty());
    EXPECT_TRUE(library.Written().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, DeviceAddress, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return NameOf(info.param.name); });

// --- Port list -------------------------------------------------------------------------------

// Points the simulator announcements at a private folder for one test.
class SimAnnouncementFolder {
public:
    // The variable belongs to the whole process, so its old value is copied before it is replaced;
    // the text getenv returned may not outlive the setenv. The flag tells "not set" from "set to
    // empty", which the destructor must restore differently.
    SimAnnouncementFolder() {
        const char* old = std::getenv("VELTRO9_SIM_DIR");
        if (old) saved_ = old, hadOld_ = true;
        ::setenv("VELTRO9_SIM_DIR", folder_.path().toUtf8().constData(), 1);
    }
    // Runs before the member folder is deleted, so the variable stops naming the folder while it
    // still exists.
    ~SimAnnouncementFolder() {
        if (hadOld_)
            ::setenv("VELTRO9_SIM_DIR", saved_.c_str(), 1);
        else
            ::unsetenv("VELTRO9_SIM_DIR");
    }
    // Announces `device` (created as a plain file) as served by this process.
    std::string Announce(const char* device) {
        const std::string path = (folder_.path() + "/" + device).toStdString();
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the announcement names it.
        std::ofstream(path).put('\n');
        // Opening the stream truncates the file, so a second call replaces the first announcement:
        // one process announces one device.
        std::ofstream(SimFile()) << path << '\n';
        return path;
    }

private:
    std::string SimFile() const {
        // The file is named after the process id, for example 4242.port for process 4242, and
        // holds the device path on one line.
        return (folder_.path() + "/" + QString::number(::getpid()) + ".port").toStdString();
    }
    QTemporaryDir folder_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(PortControl, DropDownRefillsTheListAndLeavesTheOpenPortAlone) {
    SimAnnouncementFolder sims;
    const std::string device = sims.Announce("pty-sim");
    form.findChild<DropDownComboBox*>("ComboBox1")->clear();
    form.findChild<DropDownComboBox*>("ComboBox1")->addItems({"COM98 stale ", "COM99 stale "});
    // Selects a stale item without running the change handler, so the port in use remains ttyUSB1
    // and that is what OpenPort opens.
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(1);
    OpenPort();

    Run(&Tmainform::ComboBox1DropDown);

    const QString expected = QString::fromStdString(device) + " VELTRO-9 模拟驱动器 ";
    QStringList items;
    for (int i = 0; i < form.findChild<DropDownComboBox*>("ComboBox1")->count(); ++i)
        items << form.findChild<DropDownComboBox*>("ComboBox1")->itemText(i);
    // The list is searched, not compared whole, because the machine running the test may have
    // serial ports of its own.
    EXPECT_TRUE(items.contains(expected)) << items.join('|').toStdString();
    EXPECT_FALSE(items.contains("COM99 stale "));
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentText(), "");
    // Refilling leaves nothing selected and the field empty, yet the port in use is still ttyUSB1
    // and still open: listing is not choosing.
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentIndex(), -1);
    EXPECT_TRUE(library.TakeCalls().empty());
    EXPECT_EQ(objects.usart.Port, kPort);
    ExpectOpen();
    EXPECT_EQ(dialogs.Count(), 0u);

    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(int(items.indexOf(expected)));
    Run(&Tmainform::ComboBox1Change);
    EXPECT_EQ(objects.usart.Port, device);
}

// The start shows a port that is there: the first of the list, or nothing at all.
TEST_F(PortControl, AtStartTheFieldShowsTheFirstPresentPortOrNothing) {
    // Whether this machine has real ports decides what can be expected below, so the test asks
    // first and does not assume a bare machine.
    const bool adapters = !veltro9::PresentPorts().empty();
    for (const bool simulator : {true, false}) {
        SCOPED_TRACE(simulator ? "a simulator running" : "no simulator");
        // Made in both passes: without an announcement the folder is empty, which keeps a
        // simulator running elsewhere on the machine out of the list.
        SimAnnouncementFolder sims;
        const std::string device = simulator ? sims.Announce("pty-sim") : std::string();
        // Put back in each pass so that the next check can see FormShow clear it.
        objects.usart.Port = kPort;
        Run(&Tmainform::FormShow);
        EXPECT_EQ(objects.usart.Port, "") << "a port from before the start";
        // The search goes on after FormShow returns. This wait runs the event loop until it has
        // ended, or fails after 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.LookingForPorts(); }, 10000));
        if (!adapters && !simulator) {
            EXPECT_EQ(objects.usart.Port, "");
            EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentText(), "");
            continue;
        }
        EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentIndex(), 0);
        EXPECT_EQ(objects.usart.Port, veltro9::PortNameFromItem(form.findChild<DropDownComboBox*>("ComboBox1")->itemText(0).toStdString()));
        // With real adapters the first item may be one of them, so the simulator is expected by
        // name only when there are none.
        if (!adapters) {
            EXPECT_EQ(objects.usart.Port, device);
        }
        EXPECT_TRUE(library.TakeCalls().empty()) << "nothing is opened at start";
    }
}

// Listed in Chinese, the simulator's item is reworded by a switch to English and back, the one
// shown in the field with it; the port it names stays the same.
TEST_F(PortControl, TheSimulatorItemIsInTheWindowsLanguage) {
    SimAnnouncementFolder sims;
    const QString device = QString::fromStdString(sims.Announce("pty-sim"));
    Run(&Tmainform::ComboBox1DropDown);
    // The index is kept because the switch of language rewords the item in place; the check after
    // it reads the same index.
    const int item = form.findChild<DropDownComboBox*>("ComboBox1")->findText(device + " VELTRO-9 模拟驱动器 ");
    ASSERT_GE(item, 0);
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(item);
    Run(&Tmainform::ComboBox1Change);
    form.findChild<QAction*>("English1")->trigger();
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->itemText(item), device + " VELTRO-9 simulated driver ");
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentText(), device + " VELTRO-9 simulated driver ");
    Run(&Tmainform::ComboBox1DropDown);
    EXPECT_GE(form.findChild<DropDownComboBox*>("ComboBox1")->findText(device + " VELTRO-9 simulated driver "), 0) << "listed anew in English";
    // Listing again cleared the selection, so the item has to be picked anew before the switch
    // back can show that the field follows.
    form.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(form.findChild<DropDownComboBox*>("ComboBox1")->findText(device + " VELTRO-9 simulated driver "));
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(form.findChild<DropDownComboBox*>("ComboBox1")->currentText(), device + " VELTRO-9 模拟驱动器 ");
    Run(&Tmainform::ComboBox1Change);
    EXPECT_EQ(objects.usart.Port, device.toStdString());
}

// --- Reads while the port is closed or the master is busy ------------------------------------

struct ReadButtonRow {
    const char* name;
    const char* button;
};
void PrintTo(const ReadButtonRow& row, std::ostream* out) { *out << row.name; }

const ReadButtonRow kReadButtons[] = {
    {"device info", "Button7"}, {"live status", "Button8"}, {"motor", "Button9"}, {"system", "Button11"},
    {"PID", "Button13"},        {"RS485", "Button2"},       {"CAN", "Button6"},
};

class ReadButton : public PortControl, public ::testing::WithParamInterface<ReadButtonRow> {
protected:
    void Click() { form.findChild<QPushButton*>(GetParam().button)->click(); }
};

// A click is an explicit request, so it is answered with a warning; the automatic read on entering
// a page stays silent when the port is closed.
TEST_P(ReadButton, WithThePortClosedWarnsAndSendsNothing) {
    Click();
    const auto shown = dialogs.Taken();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, Kind::MessageBox);
    EXPECT_EQ(shown[0].text, "串口未打开！");
    EXPECT_EQ(shown[0].caption, "警告：");
    EXPECT_TRUE(library.Written().empty());
    EXPECT_EQ(objects.communication.Busy.load(), 0);
}

TEST_P(ReadButton, WithARequestOutstandingDropsTheClickSilently) {
    // Turned off so that the open sends no read of its own; otherwise the master could be busy
    // already and the count of one telegram would not hold.
    form.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    OpenPort();
    // This request is never answered, so the master stays busy for the click under test. In the
    // "device info" row that click is the same button again.
    form.findChild<QPushButton*>("Button7")->click();
    ASSERT_EQ(library.Written().size(), 1u);
    const QString echo = form.findChild<QLineEdit*>("Edit1")->text();
    Click();
    EXPECT_EQ(library.Written().size(), 1u);
    // Edit1 shows the last request sent; a dropped click must not overwrite it with one that never
    // went out.
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), echo);
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ReadButton, ::testing::ValuesIn(kReadButtons),
                         [](const auto& info) { return NameOf(info.param.name); });

TEST_F(PortControl, EnteringPagesWithThePortClosedShowsAndSendsNothing) {
    // With the box off the silence below would prove nothing, as no page would try to read.
    ASSERT_TRUE(form.findChild<QCheckBox*>("CheckBox3")->isChecked());
    for (int page : {2, 3, 4, 0, 1}) form.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_TRUE(library.Written().empty());
}

}  // namespace
