/*
 * Checks when the Modbus master lets a request leave and what it records when one does. The
 * senders write a frame through the fake serial library and set Busy, Check turns the port state
 * and the marks into a Gate, and the IfFree senders go ahead only on Free. Write windows and
 * waiting requests hold the master by marks of their own. No reply arrives in these tests, so Busy
 * is cleared by hand where an exchange has to end.
 */
#include "modbus/communication.h"

#include <gtest/gtest.h>

#include <functional>

#include "attached_master.h"
#include "modbus/crc.h"
#include "modbus/transaction.h"
#include "util/hex_bytes.h"

namespace veltro9 {
namespace {

// FormatHexBytes puts a blank after each byte, the last one too, which is why the expected texts
// end in one.
std::string Hex(const std::vector<uint8_t>& bytes) {
    return FormatHexBytes(bytes.data(), uint16_t(bytes.size()));
}

using CommunicationTest = testing::AttachedMaster;

TEST_F(CommunicationTest, SendersWriteMarkBusyRecordTheStartAndReturnTheBytes) {
    // A value other than 0, so that the check below shows the send restarting the count.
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
    // The pair covers R33 and R34 with the high word first: 100 goes out as 00 00 00 64.
    image.SetPair(33, 100);
    EXPECT_EQ(Hex(master.SendWriteRegisters(33, 2)), "01 10 00 21 00 02 04 00 00 00 64 31 90 ");
    EXPECT_EQ(master.LastStart.load(), 33u);
}

TEST_F(CommunicationTest, AddressIsTakenAtTheMomentOfTheSend) {
    master.DeviceAddress = 0;
    // The address is the first byte of the frame. The second send has to carry 7 without a new
    // Attach, so nothing may keep the earlier address.
    EXPECT_EQ(master.SendReadRegisters(8, 16).front(), 0x00);
    master.DeviceAddress = 7;
    EXPECT_EQ(master.SendReadRegisters(8, 16).front(), 0x07);
}

TEST_F(CommunicationTest, WriteBlockThatCannotBeBuiltSendsNothing) {
    EXPECT_TRUE(master.SendWriteRegisters(0, 0).empty());
    // Modbus allows at most 123 registers in one such write, so 200 is refused just as an empty
    // block is.
    EXPECT_TRUE(master.SendWriteRegisters(0, 200).empty());
    EXPECT_TRUE(library.Written().empty());
    // Busy must stay clear when nothing was written, because no reply would come to clear it.
    EXPECT_EQ(master.Busy.load(), 0);
}

TEST(CommunicationUnattached, SendsNothingAndReportsThePortClosed) {
    // Without Attach there is no port to ask, and the master has to answer as if it were closed.
    COMMUNICATION master;
    EXPECT_TRUE(master.SendReadRegisters(8, 16).empty());
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(master.Check(), COMMUNICATION::Gate::PortClosed);
}

// backgroundRead comes last with a default, so rows that leave it out mean 0.
struct GateCase {
    const char* name;
    uint8_t portOpen, busy, writePending;
    COMMUNICATION::Gate gate;
    uint8_t backgroundRead = 0;
};
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

// The rows fix the order of the tests in Check: a closed port first, then a pending write, then
// Busy. BackgroundRead counts only while Busy is set, so a mark left by an ended read does no
// harm.
const GateCase kGateCases[] = {
    {"Free", 1, 0, 0, COMMUNICATION::Gate::Free},
    {"PortClosed", 0, 0, 0, COMMUNICATION::Gate::PortClosed},
    {"PortClosedWinsOverBusy", 0, 1, 1, COMMUNICATION::Gate::PortClosed},
    {"Busy", 1, 1, 0, COMMUNICATION::Gate::Occupied},
    {"WritePending", 1, 0, 1, COMMUNICATION::Gate::Occupied},
    {"BackgroundRead", 1, 1, 0, COMMUNICATION::Gate::Background, 1},
    {"WritePendingWinsOverABackgroundRead", 1, 1, 1, COMMUNICATION::Gate::Occupied, 1},
    {"PortClosedWinsOverABackgroundRead", 0, 1, 0, COMMUNICATION::Gate::PortClosed, 1},
    {"BackgroundReadEnded", 1, 0, 0, COMMUNICATION::Gate::Free, 1},
};

class GateTest : public CommunicationTest, public ::testing::WithParamInterface<GateCase> {
protected:
    // Runs inside the test, after SetUp has opened the port, so that the row's port state is the
    // one that counts.
    void Arrange() {
        usart.PortOpen = GetParam().portOpen;
        master.Busy = GetParam().busy;
        master.WritePending = GetParam().writePending;
        master.BackgroundRead = GetParam().backgroundRead;
    }
};

TEST_P(GateTest, CheckSaysWhyARequestMayNotLeave) {
    Arrange();
    EXPECT_EQ(master.Check(), GetParam().gate);
}

TEST_P(GateTest, ParameterWriteMarksWritePendingOnlyWhenFree) {
    Arrange();
    EXPECT_EQ(master.BeginParameterWrite(), GetParam().gate);
    // A refused write leaves the mark as it was: it stays 1 where another write had set it and 0
    // elsewhere.
    EXPECT_EQ(master.WritePending.load(),
              GetParam().gate == COMMUNICATION::Gate::Free ? 1 : GetParam().writePending);
    EXPECT_TRUE(library.Written().empty());
}

TEST_P(GateTest, ReadIfFreeSendsOnlyWhenFree) {
    Arrange();
    // The marker byte shows that a refused read does not touch the caller's buffer, not even to
    // clear it.
    std::vector<uint8_t> sent{0xEE};
    EXPECT_EQ(master.SendReadIfFree(8, 16, COMMUNICATION::RequestKind::Automatic, &sent), GetParam().gate);
    const bool free = GetParam().gate == COMMUNICATION::Gate::Free;
    EXPECT_EQ(library.Written().size(), free ? 1u : 0u);
    // A refused automatic read must not leave its mark, or a later reply could be taken for its
    // own.
    EXPECT_EQ(usart.AutoReadPending.load(), free ? 1 : 0);
    EXPECT_EQ(Hex(sent), free ? "01 03 00 08 00 10 C5 C4 " : "EE ");
}

INSTANTIATE_TEST_SUITE_P(Table, GateTest, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A write stopped by a field before its send, long after the last request: its window still
// holds requests back for 50 ticks from its opening, then frees the master; the opening is told.
TEST_F(CommunicationTest, WriteWindowWithoutASendClosesFiftyTicksAfterItOpened) {
    SYS_TIMER timer;
    int told = 0;
    master.OnWriteWindowOpened = [&] { ++told; };
    // The count since the last request is already at its ceiling, so a window measured by it would
    // close at once.
    master.Ticks = kTicksCeiling;
    ASSERT_EQ(master.BeginParameterWrite(), COMMUNICATION::Gate::Free);
    EXPECT_EQ(told, 1);
    // Runs one tick short of the limit: after 49 ticks the window is still open, and the 50th
    // closes it.
    for (int tick = 1; tick < kWriteAnnouncementTicks; ++tick) TickWithoutWaking(timer, master);
    EXPECT_EQ(master.Check(), COMMUNICATION::Gate::Occupied);
    TickWithoutWaking(timer, master);
    EXPECT_EQ(master.Check(), COMMUNICATION::Gate::Free);

    master.Busy = 1;  // a refused write opens no window
    EXPECT_EQ(master.BeginParameterWrite(), COMMUNICATION::Gate::Occupied);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(master.WritePending.load(), 0);
}

// What each kind of request leaves for the next one to find while it is outstanding.
TEST_F(CommunicationTest, EachRequestKindSaysWhetherTheNextMayWaitForIt) {
    using Kind = COMMUNICATION::RequestKind;
    // The lambdas only hold the calls; each is sent in the loop, after the marks have been set for
    // its row.
    const struct {
        const char* name;
        std::function<void()> send;
        COMMUNICATION::Gate gate;
    } cases[] = {
        {"operator read", [&] { master.SendReadIfFree(40, 18, Kind::Operator, nullptr); }, COMMUNICATION::Gate::Occupied},
        {"page entry read", [&] { master.SendReadIfFree(40, 18, Kind::Background, nullptr); }, COMMUNICATION::Gate::Background},
        {"automatic read", [&] { master.SendReadIfFree(8, 16, Kind::Automatic, nullptr); }, COMMUNICATION::Gate::Background},
        {"motor command", [&] { master.SendWriteRegisterIfFree(32, nullptr); }, COMMUNICATION::Gate::Occupied},
        {"run target", [&] { master.SendWriteRegistersIfFree(33, 2, nullptr); }, COMMUNICATION::Gate::Occupied},
        {"sender without a gate", [&] { master.SendReadRegisters(0, 3); }, COMMUNICATION::Gate::Occupied},
    };
    for (const auto& c : cases) {
        // Set to the opposite of what the row expects, 0 for a background read and 1 for the
        // others, so a sender that forgets to set the mark fails.
        master.BackgroundRead = 1 - (c.gate == COMMUNICATION::Gate::Background);  // the previous request's mark
        c.send();
        EXPECT_EQ(master.Check(), c.gate) << c.name;
        // Ends the exchange, otherwise the next row's IfFree sender would be refused and the check
        // would see the old request.
        master.Busy = 0;
    }
}

// An operator's request waiting for a background read: nothing else leaves meanwhile, not even
// the next background read, and its turn comes when that read has ended.
TEST_F(CommunicationTest, AWaitingRequestHoldsTheMasterUntilTheBackgroundReadEnds) {
    using Gate = COMMUNICATION::Gate;
    ASSERT_EQ(master.SendReadIfFree(8, 16, COMMUNICATION::RequestKind::Automatic, nullptr), Gate::Free);
    master.HoldForWaitingRequest();
    // The background read is still outstanding, so the wait goes on and its mark stays set.
    EXPECT_EQ(master.EndWaitUnlessBackground(), Gate::Background);
    master.Busy = 0;  // the reply came
    // Busy is clear, but the waiting request keeps the gate shut; without that, an automatic read
    // could slip in before it.
    EXPECT_EQ(master.Check(), Gate::Occupied);
    EXPECT_EQ(master.BeginParameterWrite(), Gate::Occupied);
    EXPECT_EQ(master.WritePending.load(), 0);
    EXPECT_EQ(master.SendReadIfFree(8, 16, COMMUNICATION::RequestKind::Automatic, nullptr), Gate::Occupied);
    EXPECT_EQ(master.SendWriteRegisterIfFree(32, nullptr), Gate::Occupied);
    // Only the first read reached the port: each of the refused calls left nothing behind.
    EXPECT_EQ(library.Written().size(), 1u);
    // Ends the wait and reports Free in one step, so the operator's request can follow at once.
    EXPECT_EQ(master.EndWaitUnlessBackground(), Gate::Free);
    EXPECT_EQ(master.Check(), Gate::Free);

    master.HoldForWaitingRequest();
    usart.PortOpen = 0;  // closed meanwhile: the wait ends with the link
    EXPECT_EQ(master.Check(), Gate::PortClosed);
    EXPECT_EQ(master.EndWaitUnlessBackground(), Gate::PortClosed);
    // The wait must be cleared even when the answer is PortClosed, or the master would still be
    // held after the port is opened again.
    EXPECT_EQ(master.OperatorWaiting.load(), 0);
}

TEST_F(CommunicationTest, ManualReadIfFreeLeavesTheAutomaticMarkClear) {
    EXPECT_EQ(master.SendReadIfFree(40, 18, COMMUNICATION::RequestKind::Operator, nullptr), COMMUNICATION::Gate::Free);
    // An operator's read sets Busy like an automatic one; this mark is what tells the two apart.
    EXPECT_EQ(usart.AutoReadPending.load(), 0);
    EXPECT_EQ(master.Busy.load(), 1);
    EXPECT_EQ(master.LastStart.load(), 40u);
}

}  // namespace
}  // namespace veltro9
