// The traffic log and a pulled adapter against veltro9-sim: the log lists what went over the
// wire as the simulator's own --verbose log saw it, faults included; a simulator stopped and
// started again under the same link is reopened without a click.

#include <QString>

#include <algorithm>
#include <sstream>

#include "port_discovery.h"
#include "util/hex_bytes.h"
#include "window_on_simulator.h"

namespace {

using namespace veltro9::e2e;
namespace sim = veltro9::sim;

// ---- the log against the simulator's own

// The exchanges as the simulator's --verbose log writes them: "request: HEX", "reply: HEX",
// "reply: none".
std::vector<std::string> SimulatorsView(const std::string& stderrText) {
    std::vector<std::string> lines;
    std::istringstream in(stderrText);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.rfind("request: ", 0) == 0 || line.rfind("reply: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text = veltro9::FormatHexBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
    if (!text.empty()) text.pop_back();
    return text;
}

// The same exchanges as the window's log lists them; a time-out is the reply that never came.
std::vector<std::string> LogsView(const TrafficLog& log) {
    std::vector<std::string> lines;
    for (const TrafficLine& line : log.Lines()) {
        switch (line.Direction()) {
            case TrafficDirection::Sent:
                lines.push_back("request: " + Hex(line.bytes));
                break;
            case TrafficDirection::Received:
                lines.push_back((line.event == TrafficLine::Event::Discarded ? "discarded: " : "reply: ") + Hex(line.bytes));
                break;
            case TrafficDirection::None:
                lines.push_back("reply: none");
                break;
        }
    }
    return lines;
}

std::vector<std::string> Meanings(const TrafficLog& log) {
    std::vector<std::string> meanings;
    for (const TrafficLine& line : log.Lines()) meanings.push_back(line.Meaning().toStdString());
    return meanings;
}

struct TrafficCase {
    const char* name;
    Args faults;
    std::vector<std::string> meanings;  // each must be among the log's
};
void PrintTo(const TrafficCase& c, std::ostream* out) { *out << c.name; }

class TrafficOnSimulator : public WindowOnSimulator, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(TrafficOnSimulator, LogListsWhatWentOverTheWireWithItsMeaning) {
    Args args = GetParam().faults;
    args.push_back(Opt(sim::kOptVerbose));
    ASSERT_NO_FATAL_FAILURE(StartSimulator(args));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    for (QPushButton* button : {form->findChild<QPushButton*>("Button7"), form->findChild<QPushButton*>("Button8"),
                                form->findChild<QPushButton*>("Button7"), form->findChild<QPushButton*>("Button8")})
        ASSERT_NO_FATAL_FAILURE(PressRead(button));
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    const auto& log = form->Traffic();
    // The last reply or time-out is in the log once the simulator's lines are all matched.
    EXPECT_TRUE(WaitUntil([&] { return LogsView(log) == SimulatorsView(sim->Stderr()); }))
        << "window: " << ::testing::PrintToString(LogsView(log))
        << "\nsimulator: " << ::testing::PrintToString(SimulatorsView(sim->Stderr()));
    const auto meanings = Meanings(log);
    for (const std::string& wanted : GetParam().meanings)
        EXPECT_NE(std::find(meanings.begin(), meanings.end(), wanted), meanings.end())
            << wanted << " not in " << ::testing::PrintToString(meanings);
}

const TrafficCase kTraffic[] = {
    {"Clean", {}, {"读 R0–R2 设备信息", "返回 R0–R2 设备信息", "读 R8–R23 实时状态", "返回 R8–R23 实时状态"}},
    {"DroppedReplies", {Opt(sim::kFaultDrop), "50"}, {"超时：读 R8–R23 实时状态", "读 R8–R23 实时状态"}},
    {"SpoiltChecksums", {Opt(sim::kFaultCorruptCrc), "50"}, {"CRC 错误", "返回 R0–R2 设备信息"}},
    {"ExceptionReplies", {Opt(sim::kFaultException), "3:2"}, {"读 R0–R2 设备信息", "异常 02 非法地址"}},
};
INSTANTIATE_TEST_SUITE_P(Faults, TrafficOnSimulator, ::testing::ValuesIn(kTraffic),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the simulator stopped and started again under the same link

const std::vector<std::string> kGoneOnce = {"box 提示：串口设备已断开，插回后将自动重新打开。"};

class ReplugOnSimulator : public WindowOnSimulator {
protected:
    std::string Link(const char* name = "veltro9-link") { return work.path().toStdString() + "/" + name; }
    Args OnLink(const std::string& link) { return {Opt(sim::kOptLink), link}; }

    // The simulator goes away as a pulled adapter does: its end of the line closes.
    void Unplug() {
        sim->Stop();
        ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 0; })) << "the loss went unnoticed";
        EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
    }
};

TEST_F(ReplugOnSimulator, SameLinkBackIsReopenedAndTheAutomaticUpdateGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator(OnLink(Link())));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(Unplug());
    SettleAtRest();  // seconds pass with the automatic update on and nothing to talk to
    EXPECT_EQ(Lines(dialogs.Taken()), kGoneOnce);
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);

    ASSERT_NO_FATAL_FAILURE(StartSimulator(OnLink(Link())));
    form->findChild<QLineEdit*>("Edit2")->clear();
    ASSERT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 1; })) << "not reopened";
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "关闭串口");
    EXPECT_EQ(objects.usart.Port, Link());
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith("01 03 20 "); }))
        << "the automatic update did not go on";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

TEST_F(ReplugOnSimulator, AnotherDeviceIsNotOpenedAndTheButtonEndsTheWatch) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator(OnLink(Link())));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(Unplug());
    EXPECT_EQ(Lines(dialogs.Taken()), kGoneOnce);

    int looks = 0;  // the watch's own look at the present devices, counted
    form->AdapterWatch().SetFinder([&looks](const veltro9::DeviceIdentity& gone) {
        ++looks;
        return veltro9::FindReturnedDevice(gone);
    });
    ASSERT_NO_FATAL_FAILURE(StartSimulator(OnLink(Link("another-link"))));
    const int looksBefore = looks;
    WaitUntil([&] { return looks >= looksBefore + 2; });  // twice with the other device there
    EXPECT_EQ(objects.usart.PortOpen.load(), 0) << "another device was opened";

    // The operator presses the button: the watch ends, and the open goes as it always does.
    Click(form->findChild<QPushButton*>("Button5"));
    EXPECT_EQ(Lines(dialogs.Taken()),
              std::vector<std::string>{"message 串口打开失败，请检查串口是否存在或已经被占用！"});
    ASSERT_NO_FATAL_FAILURE(StartSimulator(OnLink(Link())));
    Settle(kQuietMs);
    EXPECT_EQ(objects.usart.PortOpen.load(), 0) << "reopened after the operator took over";
}

}  // namespace
