#include "modbus/communication.h"

#include <gtest/gtest.h>

#include "attached_master.h"
#include "util/hex_bytes.h"

namespace veltro9 {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    return FormatHexBytes(bytes.data(), uint16_t(bytes.size()));
}

using CommunicationTest = testing::AttachedMaster;

TEST_F(CommunicationTest, SendersWriteMarkBusyRecordTheStartAndReturnTheBytes) {
    master.Ticks = 77;
    const auto sent = master.SendReadRegisters(0, 3);
    EXPECT_EQ(Hex(sent), "01 03 00 00 00 03 05 CB ");
    EXPECT_EQ(library.Written(), std::vector<std::vector<uint8_t>>{sent});
    EXPECT_EQ(master.Busy.load(), 1);
    EXPECT_EQ(master.Ticks.load(), 0);
    EXPECT_EQ(master.LastStart.load(), 0u);
}

TEST_F(CommunicationTest, WritesTakeTheirValuesFromTheRegisterImage) {
    image.Set(32, 1);
    EXPECT_EQ(Hex(master.SendWriteRegister(32)), "01 06 00 20 00 01 49 C0 ");
    EXPECT_EQ(master.LastStart.load(), 32u);
    image.SetPair(33, 100);
    EXPECT_EQ(Hex(master.SendWriteRegisters(33, 2)), "01 10 00 21 00 02 04 00 00 00 64 31 90 ");
    EXPECT_EQ(master.LastStart.load(), 33u);
}

TEST_F(CommunicationTest, AddressIsTakenAtTheMomentOfTheSend) {
    master.DeviceAddress = 0;
    EXPECT_EQ(master.SendReadRegisters(8, 16).front(), 0x00);
    master.DeviceAddress = 7;
    EXPECT_EQ(master.SendReadRegisters(8, 16).front(), 0x07);
}

TEST_F(CommunicationTest, WriteBlockThatCannotBeBuiltSendsNothing) {
    EXPECT_TRUE(master.SendWriteRegisters(0, 0).empty());
    EXPECT_TRUE(master.SendWriteRegisters(0, 200).empty());
    EXPECT_TRUE(library.Written().empty());
    EXPECT_EQ(master.Busy.load(), 0);
}

TEST(CommunicationUnattached, SendsNothingAndReportsThePortClosed) {
    COMMUNICATION master;
    EXPECT_TRUE(master.SendReadRegisters(8, 16).empty());
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(master.Check(), COMMUNICATION::Gate::PortClosed);
}

struct GateCase {
    const char* name;
    uint8_t portOpen, busy, writePending;
    COMMUNICATION::Gate gate;
};

const GateCase kGateCases[] = {
    {"Free", 1, 0, 0, COMMUNICATION::Gate::Free},
    {"PortClosed", 0, 0, 0, COMMUNICATION::Gate::PortClosed},
    {"PortClosedWinsOverBusy", 0, 1, 1, COMMUNICATION::Gate::PortClosed},
    {"Busy", 1, 1, 0, COMMUNICATION::Gate::Occupied},
    {"WritePending", 1, 0, 1, COMMUNICATION::Gate::Occupied},
};

class GateTest : public CommunicationTest, public ::testing::WithParamInterface<GateCase> {
protected:
    void Arrange() {
        usart.PortOpen = GetParam().portOpen;
        master.Busy = GetParam().busy;
        master.WritePending = GetParam().writePending;
    }
};

TEST_P(GateTest, CheckSaysWhyARequestMayNotLeave) {
    Arrange();
    EXPECT_EQ(master.Check(), GetParam().gate);
}

TEST_P(GateTest, ParameterWriteMarksWritePendingOnlyWhenFree) {
    Arrange();
    EXPECT_EQ(master.BeginParameterWrite(), GetParam().gate);
    EXPECT_EQ(master.WritePending.load(),
              GetParam().gate == COMMUNICATION::Gate::Free ? 1 : GetParam().writePending);
    EXPECT_TRUE(library.Written().empty());
}

TEST_P(GateTest, ReadIfFreeSendsOnlyWhenFree) {
    Arrange();
    std::vector<uint8_t> sent{0xEE};
    EXPECT_EQ(master.SendReadIfFree(8, 16, true, &sent), GetParam().gate);
    const bool free = GetParam().gate == COMMUNICATION::Gate::Free;
    EXPECT_EQ(library.Written().size(), free ? 1u : 0u);
    EXPECT_EQ(usart.AutoReadPending.load(), free ? 1 : 0);
    EXPECT_EQ(Hex(sent), free ? "01 03 00 08 00 10 C5 C4 " : "EE ");
}

INSTANTIATE_TEST_SUITE_P(Table, GateTest, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommunicationTest, ManualReadIfFreeLeavesTheAutomaticMarkClear) {
    EXPECT_EQ(master.SendReadIfFree(40, 18, false, nullptr), COMMUNICATION::Gate::Free);
    EXPECT_EQ(usart.AutoReadPending.load(), 0);
    EXPECT_EQ(master.Busy.load(), 1);
    EXPECT_EQ(master.LastStart.load(), 40u);
}

}  // namespace
}  // namespace veltro9
