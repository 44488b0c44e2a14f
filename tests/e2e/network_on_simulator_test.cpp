// The window reaching veltro9-sim through a network gateway, typed into "串口号" as an operator
// would: Modbus TCP to the simulator's own TCP side, and RTU over TCP through a real ser2net in
// front of its pseudo-terminal. Reads, a page written, the automatic update and the curves, and a
// restart of the gateway in the middle of it all.

#include <QAction>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <sys/socket.h>

#include <algorithm>

#include "windows/curve_form.h"
#include "gateway_process.h"
#include "paraset.h"
#include "window_on_simulator.h"

namespace {

using namespace veltro9::e2e;
using veltro9::sim::test::FreeTcpPort;
using veltro9::sim::test::Ser2netProcess;

constexpr char kInfoReply[] = "01 03 06 00 09 01 02 0B B8 5A 0A ";  // device 9, V1.02, 30.00 A
constexpr char kStatusReplyStart[] = "01 03 20 ";
constexpr char kPidWriteAck[] = "01 10 00 4A 00 06 ";

enum class Gateway { ModbusTcp, Ser2net };
void PrintTo(Gateway gateway, std::ostream* out) { *out << (gateway == Gateway::ModbusTcp ? "ModbusTcp" : "Ser2net"); }

class NetworkOnSimulator : public WindowOnSimulator, public ::testing::WithParamInterface<Gateway> {
protected:
    void TearDown() override {
        WindowOnSimulator::TearDown();
        ser2net.reset();
    }

    // The simulator, and the gateway in front of it; tcpPort stays the same across restarts.
    void StartGateway() {
        if (GetParam() == Gateway::ModbusTcp) {
            ASSERT_NO_FATAL_FAILURE(StartSimulator({"--tcp", std::to_string(tcpPort), "--verbose"}));
            ASSERT_FALSE(sim->TcpAddress().empty()) << sim->Stderr();
            address = sim->TcpAddress();
        } else {
            if (!sim) {
                ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
            }
            ser2net.reset();
            ser2net = std::make_unique<Ser2netProcess>(sim->Path(), work.path().toStdString(), tcpPort);
            ASSERT_TRUE(ser2net->Running()) << ser2net->Error();
            address = ser2net->Address();
        }
    }

    // Gone and back as a restarted gateway: a new process on the same address.
    void RestartGateway() {
        if (GetParam() == Gateway::ModbusTcp) {
            sim->Stop();
        } else {
            ser2net->Stop();
        }
        ASSERT_NO_FATAL_FAILURE(StartGateway());
    }

    void OpenGatewayPort() {
        TypePortName(address);
        Click(form->findChild<QPushButton*>("Button5"));
        ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1; }))
            << ::testing::PrintToString(Lines(dialogs.Taken()));
    }

    size_t Samples() { return form->Curves() ? form->Curves()->Samples().Size() : 0; }

    uint16_t tcpPort = FreeTcpPort();
    std::string address;
    std::unique_ptr<Ser2netProcess> ser2net;
};

TEST_P(NetworkOnSimulator, ReadsWritesUpdatesAndDrawsCurvesAndAGatewayRestartIsSaidOnce) {
    ASSERT_NO_FATAL_FAILURE(StartGateway());
    ASSERT_NO_FATAL_FAILURE(OpenGatewayPort());
    EXPECT_FALSE(form->findChild<DropDownComboBox*>("ComboBox2")->toolTip().isEmpty())
        << "the baud rate does not apply to a network port";

    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }))
        << form->findChild<QLineEdit*>("Edit2")->text().toStdString();
    // The traffic log shows the bytes that left, with the RTU frame's meaning: over Modbus TCP
    // an MBAP frame (any transaction id), which carries no CRC.
    form->Traffic().TakeRecorded();
    const auto& lines = form->Traffic().Lines();
    const auto sent = std::find_if(lines.begin(), lines.end(), [](const TrafficLine& line) {
        return line.event == TrafficLine::Event::Request && line.Meaning() == "读 R0–R2 设备信息";
    });
    ASSERT_NE(sent, lines.end());
    const std::vector<uint8_t> rtu = {0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0xCB};
    const std::vector<uint8_t> mbapAfterTransaction = {0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x03};
    if (GetParam() == Gateway::ModbusTcp) {
        ASSERT_EQ(sent->bytes.size(), 12u);
        EXPECT_EQ(std::vector<uint8_t>(sent->bytes.begin() + 2, sent->bytes.end()), mbapAfterTransaction);
    } else {
        EXPECT_EQ(sent->bytes, rtu);
    }

    // The page is read by its button only, so that no read of its own is under way at the write.
    form->findChild<QCheckBox*>("CheckBox3")->setChecked(false);
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet4"));
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button13")));
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith("01 03 0C "); }));
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    Click(form->findChild<QPushButton*>("Button14"));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kPidWriteAck); }))
        << form->findChild<QLineEdit*>("Edit2")->text().toStdString() << "\n"
        << (sim ? sim->Stderr() : "");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：设置成功！"});

    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet1"));
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    form->findChild<QAction*>("LiveCurves1")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Samples() >= 3; })) << "no curve samples";
    form->findChild<QLineEdit*>("Edit2")->clear();
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kStatusReplyStart); }));

    ASSERT_NO_FATAL_FAILURE(RestartGateway());
    const std::string gone = "box 提示：与网关 " + address + " 的连接已断开，将自动重新连接。";
    ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1 && dialogs.Count() > 0; }))
        << ::testing::PrintToString(Lines(dialogs.Taken()));
    const size_t samplesBack = Samples();
    EXPECT_TRUE(WaitUntil([&] { return Samples() >= samplesBack + 3; })) << "the curves did not go on";
    form->findChild<QLineEdit*>("Edit2")->clear();
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kStatusReplyStart); }))
        << "the automatic update did not go on";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{gone});
    EXPECT_EQ(objects.usart.Port, address);
}

INSTANTIATE_TEST_SUITE_P(Gateways, NetworkOnSimulator, ::testing::Values(Gateway::ModbusTcp, Gateway::Ser2net),
                         [](const auto& info) { return info.param == Gateway::ModbusTcp ? "ModbusTcp" : "Ser2net"; });

// ---- what the operator is told, and what is kept

TEST_F(WindowOnSimulator, MalformedOrUnreachableGatewaysAreSaidByHostAndPort) {
    const veltro9::sim::test::RefusingPort closed;
    const std::string refusing = "rtu+tcp://127.0.0.1:" + std::to_string(closed.Port());
    const struct {
        std::string typed;
        std::string said;
        bool reasonFollows;
    } cases[] = {
        {"tcp://host:99999",
         "message 网络端口 tcp://host:99999 的地址有误：端口号须为 1 到 65535 的整数。格式：rtu+tcp://主机:端口 或 "
         "tcp://主机:端口/单元号",
         false},
        // Then the reason in the network's words, in the window's language where Qt has it.
        {refusing, "message 无法连接网关 " + refusing.substr(10) + "（" + refusing + "）：", true},
    };
    for (const auto& c : cases) {
        TypePortName(c.typed);
        Click(form->findChild<QPushButton*>("Button5"));
        // A gateway is connected in the background; the refusal comes later.
        ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; })) << c.typed;
        const std::vector<std::string> said = Lines(dialogs.Taken());
        ASSERT_EQ(said.size(), 1u) << c.typed;
        EXPECT_EQ(said.front().rfind(c.said, 0), 0u) << said.front();
        EXPECT_EQ(said.front().size() > c.said.size(), c.reasonFollows) << said.front();
        EXPECT_EQ(objects.usart.PortOpen.load(), 0) << c.typed;
        EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
    }
}

// A gateway in front of the simulator's TCP side that resets the connections it is told to: the
// next ones as they are accepted, or those it relays now. Lives on the test's thread.
class ResettingGateway {
public:
    explicit ResettingGateway(uint16_t simPort) : simPort_(simPort) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) Take(client);
        });
    }
    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(server_.serverPort()); }
    void ResetNext(int connections) { resetsLeft_ = connections; }
    int ResetsLeft() const { return resetsLeft_; }
    void ResetRelayed() {
        for (QTcpSocket* client : server_.findChildren<QTcpSocket*>()) Reset(client);
    }

private:
    // A linger of zero makes the close a reset, as a gateway that drops its clients sends.
    static void Reset(QTcpSocket* socket) {
        const ::linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        socket->deleteLater();
    }
    void Take(QTcpSocket* client) {
        client->setParent(&server_);
        if (resetsLeft_ > 0) {
            --resetsLeft_;
            return Reset(client);
        }
        auto* sim = new QTcpSocket(client);
        sim->connectToHost(QHostAddress::LocalHost, simPort_);
        QObject::connect(client, &QTcpSocket::readyRead, sim, [client, sim] { sim->write(client->readAll()); });
        QObject::connect(sim, &QTcpSocket::readyRead, client, [client, sim] { client->write(sim->readAll()); });
    }

    QTcpServer server_;
    uint16_t simPort_;
    int resetsLeft_ = 0;
};

// A gateway that takes every new connection and resets it is one outage, said once however often
// the window connects again; a reply ends it, and the next outage is said again.
TEST_F(WindowOnSimulator, AGatewayResettingEveryConnectionIsSaidOncePerOutage) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--tcp", "0"}));
    const std::string simAddress = sim->TcpAddress();
    ResettingGateway gateway(uint16_t(std::stoi(simAddress.substr(simAddress.rfind(':') + 1))));
    TypePortName(gateway.Address());
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1; }));
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kStatusReplyStart); }));
    const std::vector<std::string> gone = {"box 提示：与网关 " + gateway.Address() + " 的连接已断开，将自动重新连接。"};
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE("outage " + std::to_string(outage));
        gateway.ResetNext(4);
        gateway.ResetRelayed();
        ASSERT_TRUE(WaitUntil([&] { return gateway.ResetsLeft() == 0; })) << "the window did not connect again";
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kStatusReplyStart); }))
            << "the automatic update did not go on";
        EXPECT_EQ(Lines(dialogs.Taken()), gone);
    }
}

// A gateway that never accepts: the window goes on meanwhile, and the operator calls it off.
TEST_F(WindowOnSimulator, AGatewayThatDoesNotAnswerCanBeCalledOffWhileTheWindowGoesOn) {
    veltro9::sim::test::SilentGateway gateway;
    TypePortName(gateway.Address());
    Click(form->findChild<QPushButton*>("Button5"));
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "取消连接");
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet2"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->findChild<QTabWidget*>("PageControl1")->currentWidget(), form->findChild<QWidget*>("TabSheet2"))
        << "the window took no input";
    Click(form->findChild<QPushButton*>("Button5"));
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
    Settle(kQuietMs);
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{}) << "calling it off is no failure";
}

// A gateway once opened is kept in paraset.ini and offered in the port list of the next run.
TEST_F(WindowOnSimulator, AnOpenedGatewayIsOfferedAgainInTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--tcp", "0"}));
    TypePortName(sim->TcpAddress());
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1; }));
    CloseWindow();
    EXPECT_EQ(veltro9::ReadParaset(objects.context.paraset).networkPorts, std::vector<std::string>{sim->TcpAddress()});

    form = std::make_unique<Tmainform>(objects.context, dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ComboBox1DropDown();
    EXPECT_NE(form->findChild<DropDownComboBox*>("ComboBox1")->findText(QString::fromStdString(sim->TcpAddress())), -1);
}

}  // namespace

namespace {

using namespace veltro9::e2e;

// Through a gateway slower than the serial line's second, the first read times out, its late reply
// still counts as a round trip, and the reads after it wait long enough for theirs.
TEST_F(WindowOnSimulator, AGatewaySlowerThanASecondLengthensTheTimeOut) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--tcp", "0", Opt(veltro9::sim::kFaultDelay), "1200"}));
    TypePortName(sim->TcpAddress());
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1; }));
    form->findChild<QLineEdit*>("Edit2")->clear();
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
    for (int read = 0; read < 2; ++read) {
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
        ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }))
            << "read " << read;
    }
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
    EXPECT_GT(objects.communication.TimeoutTicks.load(), 100);
}

}  // namespace
