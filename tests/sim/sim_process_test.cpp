// veltro9-sim as a process, talked to over its pseudo-terminal by an independent master.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "driver_registers.h"
#include "fault_options.h"
#include "sim_process.h"
#include "sim_truth.h"

namespace veltro9::sim::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The factory identity read 01 03 00 00 00 03 and its reply: device 9, V1.02, 30.00 A.
const Bytes kIdentityRequest = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x03});
const Bytes kIdentityReply = WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8});

// Gives each test a directory of its own for state, link and announcement files, and holds at most
// one simulator process in sim. Tests that need a second, refused process create a SimProcess
// themselves.
class Sim : public testing::Test {
protected:
    // The name holds the process id, so test programs running in parallel don't share a directory.
    // Tests within one process do reuse the name, and so it is emptied first.
    Sim() : dir(fs::temp_directory_path() / ("veltro9-sim-test-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Sim() override {
        // The simulator has to go before its directory does. Left to the member's own destruction,
        // it would end after this body, with its files already removed under it.
        sim.reset();
        fs::remove_all(dir);
    }

    SimProcess& Start(std::vector<std::string> args = {}) {
        // The new process is built before the assignment destroys the old one. A test that
        // restarts on the same state file or link must therefore call Stop first, or both would
        // run at once.
        sim = std::make_unique<SimProcess>(args, dir.string());
        // An EXPECT, since ASSERT returns without a value and can't be used in a function that
        // returns a reference. The test goes on after a failed start.
        EXPECT_FALSE(sim->Path().empty()) << sim->Stderr();
        return *sim;
    }
    std::string StatePath() const { return (dir / "driver.state").string(); }

    // Polls the live status until pred holds; false when it never does within a generous while.
    template <typename Pred>
    bool LiveStatusReaches(Master& master, Pred pred) {
        // Allows 200 pauses of 20 ms, so at least 4 s of real time; a test with slow physics
        // raises the time scale to fit into it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Reads R8 to R23, so live[i] is register 8 + i: live[1] and live[2] are the speed,
            // live[3] the fault, live[14] the supply voltage and live[15] the temperature. A
            // failed read counts as one more attempt.
            const auto live = master.Read(8, 16);
            if (!live.empty() && pred(live)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    static int32_t Speed(const std::vector<uint16_t>& live) {
        // High word first, in two's complement: 0xFFFF and 0xFA24 make 0xFFFFFA24, which is -1500.
        // Widening to uint32_t before the shift keeps the high word out of a signed int's sign
        // bit.
        return static_cast<int32_t>(uint32_t{live[1]} << 16 | live[2]);
    }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
};

// ---- Registers over the wire ---------------------------------------------------------------------

TEST_F(Sim, IdentityComesFromTheOptionsAndThePortIsAnnounced) {
    Start({kOptDeviceId.name, "7", kOptFirmware.name, "2.50", kOptMaxCurrent.name, "12.5"});
    Master master(sim->Path());
    EXPECT_EQ(master.Read(0, 3), (std::vector<uint16_t>{7, 0x0232, 1250}));
    // The announcement is named after the process id, and its first line is the path a master has
    // to open.
    std::ifstream announcement(dir / "announce" / (std::to_string(sim->Pid()) + ".port"));
    std::string announced;
    std::getline(announcement, announced);
    EXPECT_EQ(announced, sim->Path());
}

TEST_F(Sim, FactoryIdentityReplyBytes) {
    Start();
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    EXPECT_EQ(line.ReadUntilQuiet(), kIdentityReply);
}

TEST_F(Sim, ParameterBlockWrittenWith0x10ReadsBack) {
    Start();
    Master master(sim->Path());
    // Fills R40 to R57, the whole block up to the gap at R58. R46 to R48 must name the phases 1 to
    // 6 once each, two to a register, or the write is refused.
    const std::vector<uint16_t> motor = {1200, 0, 4000, 0, 200, 7, 0x0302, 0x0104, 0x0506,
                                         1,    2, 800,  900, 30, 40, 1,     0,      150};
    ASSERT_TRUE(master.Write(40, motor)) << modbus_strerror(master.LastError());
    EXPECT_EQ(master.Read(40, 18), motor);
    // R80 to R89, the end of the map. R82 changes the driver's baud rate, yet the read below must
    // still work, as a pseudo-terminal passes bytes at any rate.
    const std::vector<uint16_t> communication = {5, 1, 3, 2, 1, 9, 12, 1, 500, 4};
    ASSERT_TRUE(master.Write(80, communication));
    EXPECT_EQ(master.Read(80, 10), communication);
}

struct ExceptionCase {
    const char* name;
    Bytes request;  // without its CRC
    uint8_t exception;
};

// Sim already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SimExceptions : public Sim, public testing::WithParamInterface<ExceptionCase> {};

TEST_P(SimExceptions, AnswerTheExceptionAndChangeNothing) {
    Start();
    RawLine line(sim->Path());
    // Reads R40 to R57 as raw bytes, so one comparison covers the whole block that the refused
    // writes aim at.
    const auto parameters = [&] {
        line.Send(WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x12}));
        return line.ReadUntilQuiet(200);
    };
    const Bytes before = parameters();
    const Bytes& request = GetParam().request;
    line.Send(WithCrc(request));
    // A Modbus exception repeats the function code with bit 7 set, followed by the exception code:
    // function 0x2B is answered with 0xAB.
    EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x01, static_cast<uint8_t>(request[1] | 0x80), GetParam().exception}));
    EXPECT_EQ(parameters(), before);
}

// Addresses and counts are hex: 0x28 is R40, 0x2D the pole pairs in R45, 0x3A the gap at R58.
// ReadBeyondMap asks for R85 to R90 while the map ends at R89, and 0x7E is 126 registers where
// Modbus allows 125. The phase case names 6 twice and 5 not at all. ByteCountDisagrees announces
// two registers but two bytes instead of four. BlockRunsIntoGap starts at the valid R57 and must
// be refused whole.
const ExceptionCase kExceptionCases[] = {
    {"UnknownFunction", {0x01, 0x2B}, kIllegalFunction},
    {"ReportSlaveId", {0x01, 0x11}, kIllegalFunction},
    {"WriteAndReadRegisters",
     {0x01, 0x17, 0x00, 0x28, 0x00, 0x01, 0x00, 0x2D, 0x00, 0x01, 0x02, 0x00, 0x00}, kIllegalFunction},
    {"WriteCoil", {0x01, 0x05, 0x00, 0x00, 0xFF, 0x00}, kIllegalFunction},
    {"ReadCoils", {0x01, 0x01, 0x00, 0x00, 0x00, 0x01}, kIllegalFunction},
    {"ReadGap", {0x01, 0x03, 0x00, 0x03, 0x00, 0x01}, kIllegalDataAddress},
    {"ReadBeyondMap", {0x01, 0x03, 0x00, 0x55, 0x00, 0x06}, kIllegalDataAddress},
    {"ReadZeroRegisters", {0x01, 0x03, 0x00, 0x28, 0x00, 0x00}, kIllegalDataValue},
    {"ReadOversizeCount", {0x01, 0x03, 0x00, 0x00, 0x00, 0x7E}, kIllegalDataValue},
    {"WriteReadOnly", {0x01, 0x06, 0x00, 0x00, 0x00, 0x05}, kIllegalDataAddress},
    {"WriteGap", {0x01, 0x06, 0x00, 0x3A, 0x00, 0x01}, kIllegalDataAddress},
    {"PolePairsZero", {0x01, 0x06, 0x00, 0x2D, 0x00, 0x00}, kIllegalDataValue},
    {"IndexBeyondList", {0x01, 0x06, 0x00, 0x52, 0x00, 0x05}, kIllegalDataValue},
    {"PhaseNotAPermutation", {0x01, 0x10, 0x00, 0x2E, 0x00, 0x03, 0x06, 0x02, 0x01, 0x04, 0x03, 0x06, 0x06},
     kIllegalDataValue},
    {"ByteCountDisagrees", {0x01, 0x10, 0x00, 0x28, 0x00, 0x02, 0x02, 0x04, 0xB0}, kIllegalDataValue},
    {"BlockRunsIntoGap", {0x01, 0x10, 0x00, 0x39, 0x00, 0x02, 0x04, 0x00, 0x64, 0x00, 0x01}, kIllegalDataAddress},
};
INSTANTIATE_TEST_SUITE_P(Table, SimExceptions, testing::ValuesIn(kExceptionCases),
                         [](const testing::TestParamInfo<ExceptionCase>& info) { return info.param.name; });

TEST_F(Sim, OtherAddressesAreIgnoredAndBroadcastsAppliedSilently) {
    Start({kOptAddress.name, "3"});
    RawLine line(sim->Path());
    line.Send(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_TRUE(line.ReadUntilQuiet().empty());
    line.Send(WithCrc({0x00, 0x06, 0x00, 0x55, 0x00, 0x2A}));  // R85 = 42 to everyone
    EXPECT_TRUE(line.ReadUntilQuiet().empty());
    // The broadcast brought no reply, so reading R85 back at the driver's own address is what
    // proves it was applied.
    line.Send(WithCrc({0x03, 0x03, 0x00, 0x55, 0x00, 0x01}));
    EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x03, 0x03, 0x02, 0x00, 0x2A}));
}

TEST_F(Sim, MalformedRequestsGetNoReplyAndDoNotStopTheNextOne) {
    Start();
    RawLine line(sim->Path());
    Bytes badCrc = WithCrc({0x01, 0x06, 0x00, 0x2D, 0x00, 0x09});
    badCrc.back() ^= 0x55;
    // Announces two registers in four bytes but ends after the first data byte, without a CRC.
    const Bytes truncated = {0x01, 0x10, 0x00, 0x28, 0x00, 0x02, 0x04, 0x00};
    // The same function without data gets an exception in the table above; with data after an
    // unknown function code the frame is met with silence.
    const Bytes unknownWithData = WithCrc({0x01, 0x2B, 0x0E, 0x01, 0x00});
    // 127 registers and 254 bytes agree with each other but exceed the 123 registers Modbus allows
    // in one write, and almost none of the data follows.
    const Bytes oversizeWrite = WithCrc({0x01, 0x10, 0x00, 0x28, 0x00, 0x7F, 0xFE, 0x00});
    const Bytes exceptionCode = WithCrc({0x01, 0xCC, 0x00, 0x75, 0xD5});  // bit 7: no request's
    for (const Bytes& request : {badCrc, truncated, unknownWithData, oversizeWrite, exceptionCode}) {
        line.Send(request);
        EXPECT_TRUE(line.ReadUntilQuiet().empty());
        line.Send(WithCrc({0x01, 0x03, 0x00, 0x2D, 0x00, 0x01}));
        // R45 still reads 4, so the write of 9 with the bad CRC had no effect, and the simulator
        // has found the start of the next frame again.
        EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x01, 0x03, 0x02, 0x00, 0x04})) << "pole pairs unchanged";
    }
}

// ---- Commands and the live status over scaled time ------------------------------------------------

TEST_F(Sim, RunTargetThenEachStopKind) {
    Start({kOptTimeScale.name, "20"});
    Master master(sim->Path());
    for (const uint16_t stopKind : {0, 1, 2}) {
        // R33 and R34 take the target speed as a signed 32-bit number, high word first. Each round
        // starts from rest, because the one before waited for speed 0.
        ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0, 1500}));
        EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return Speed(live) == 1500; }))
            << "stop kind " << stopKind;
        ASSERT_TRUE(master.Write(32, stopKind));
        EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return Speed(live) == 0; }))
            << "stop kind " << stopKind;
    }
}

TEST_F(Sim, RunTargetBelowZeroTurnsBackwards) {
    Start({kOptTimeScale.name, "20"});
    Master master(sim->Path());
    ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0xFFFF, 0xFA24}));  // -1500
    // The speed carries its sign, and live[10] shows the direction as well; both must agree.
    EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return Speed(live) == -1500 && live[10] == 1; }));
}

TEST_F(Sim, PhaseLearningShowsItsModeThenStoresTheSequence) {
    Start({kOptTimeScale.name, "5"});
    Master master(sim->Path());
    // Cleared first, so that a learned state seen at the end can only come from this run.
    ASSERT_TRUE(master.Write(reg::kStudyStatus, 0));
    ASSERT_TRUE(master.Write(reg::kPhaseLearning, 1));
    // Must be read while learning still runs. A much higher time scale would shorten that stretch
    // of real time and could let this read come too late.
    EXPECT_EQ(master.Read(reg::kControlMode, 1), std::vector<uint16_t>{7});
    EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return live[11] != 7; }));
    // R46 to R48 hold the pairs 5-1, 6-4 and 3-2, each phase once, and R49 must read 1.
    EXPECT_EQ(master.Read(46, 4), (std::vector<uint16_t>{0x0501, 0x0604, 0x0302, 1}));
}

TEST_F(Sim, StopLearningKeepsTheDriverUnlearned) {
    Start();
    Master master(sim->Path());
    ASSERT_TRUE(master.Write(reg::kStudyStatus, 0));
    ASSERT_TRUE(master.Write(reg::kPhaseLearning, 1));
    ASSERT_TRUE(master.Write(reg::kPhaseLearning, 0));
    EXPECT_NE(master.Read(reg::kControlMode, 1), std::vector<uint16_t>{7});
    // A stopped run must not count as a finished one: the status stays at the 0 written above.
    EXPECT_EQ(master.Read(reg::kStudyStatus, 1), std::vector<uint16_t>{0});
}

TEST_F(Sim, StallOfABlockedRotorShowsItsFault) {
    Start({kOptBlockedRotor.name, kOptTimeScale.name, "10"});
    Master master(sim->Path());
    ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0, 1000}));
    EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return live[3] == 1; }));
}

TEST_F(Sim, OverVoltageAlarmAndItsClearing) {
    Start({kOptSupplyVoltage.name, "48"});
    Master master(sim->Path());
    // Puts the limit below the 48 V supply, which raises fault 6 without the motor having to run.
    ASSERT_TRUE(master.Write(reg::kMaxVoltage, 40));
    EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return live[3] == 6 && live[14] == 48; }));
    // The limit goes back above the supply before the stop command clears the alarm; in the other
    // order the cause would still be there.
    ASSERT_TRUE(master.Write(reg::kMaxVoltage, 60));
    ASSERT_TRUE(master.Write(reg::kStopCommand, 0));
    EXPECT_EQ(master.Read(reg::kFault, 1), std::vector<uint16_t>{0});
}

TEST_F(Sim, OverTemperatureWhileRunningHot) {
    // One degree below the 85 at which the fault is expected, so the running motor's own heat has
    // to bring the last bit. The time scale of 50 fits the warming into the polling time.
    Start({kOptAmbient.name, "84", kOptTimeScale.name, "50"});
    Master master(sim->Path());
    ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0, 3000}));
    EXPECT_TRUE(LiveStatusReaches(master, [](const auto& live) { return live[3] == 13 && live[15] >= 85; }));
}

// Two drivers on one line with R80 = 1 s: requests for one keep only that one's link alive; once
// the master is silent, its motor is braked to rest too and the live status shows the fault.
TEST_F(Sim, LinkLossStopsTheDriverNoRequestReachesFor) {
    const std::string truth = (dir / "truth.csv").string();
    Start({kOptAddress.name, "1,7", kOptTruth.name, truth});
    Master master(sim->Path());
    const auto at = [&](int address) { modbus_set_slave(master.get(), address); };
    for (const int address : {1, 7}) {
        at(address);
        // Set before the motor starts, so the one-second limit is in force for the whole run.
        ASSERT_TRUE(master.Write(80, 1));
        ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0, 1500}));
    }
    at(1);
    // At 2.5 s, driver 7 passes its limit of 1 s and has about 1.5 s left to brake to rest. Driver
    // 1 is read without a pause all that time.
    const auto keptAlive = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < keptAlive) ASSERT_EQ(master.Read(8, 16).size(), 16u);
    auto live = master.Read(8, 16);
    ASSERT_EQ(live.size(), 16u);
    EXPECT_EQ(live[3], 0) << "driver 1 was asked all along";
    EXPECT_EQ(Speed(live), 1500);
    at(7);
    live = master.Read(8, 16);
    ASSERT_EQ(live.size(), 16u);
    // The read that reaches driver 7 again doesn't wipe the fault; it stays visible to the master
    // that caused it.
    EXPECT_EQ(live[3], 10) << "driver 7 heard nothing for it";
    EXPECT_EQ(Speed(live), 0);

    // Silence: the truth file shows driver 1 braked to rest without a request (its last row is
    // the last tick in motion, a few RPM above rest).
    bool atRest = false;
    // Up to 10 s of watching through the file alone: a request to driver 1 would feed its link and
    // spoil the silence.
    for (int attempt = 0; attempt < 500 && !atRest; ++attempt) {
        const auto rows = ReadTruth(truth);
        atRest = !rows.empty() && rows.back().target == 0 && rows.back().speed < 5;
        if (!atRest) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(atRest);
    at(1);
    live = master.Read(8, 16);
    ASSERT_EQ(live.size(), 16u);
    EXPECT_EQ(live[3], 10);
    EXPECT_EQ(master.Read(89, 1).size(), 1u) << "the CAN link's time is kept and shown";
}

// ---- Fault injection -------------------------------------------------------------------------------

TEST_F(Sim, DelayHoldsTheReplyBack) {
    Start({kFaultDelay.name, "600"});
    // The master gives up after 150 ms, long before the 600 ms delay is over, so the read fails
    // while the reply is still on its way.
    Master master(sim->Path(), 1, 150);
    EXPECT_TRUE(master.Read(0, 3).empty());
    EXPECT_EQ(master.LastError(), ETIMEDOUT);
    RawLine line(sim->Path());
    // Waits longer than what is left of the delay. The simulator doesn't know that the master has
    // given up, and a late reply can meet the next request.
    EXPECT_EQ(line.ReadUntilQuiet(1000), kIdentityReply) << "the late reply still comes";
}

TEST_F(Sim, SilentNeverAnswersButStillActs) {
    Start({kFaultSilent.name, kOptState.name, StatePath()});
    {
        RawLine line(sim->Path());
        line.Send(WithCrc({0x01, 0x06, 0x00, 0x55, 0x00, 0x2A}));
        EXPECT_TRUE(line.ReadUntilQuiet(500).empty());
    }
    sim->Stop();
    // A silent simulator can't be asked what it did, so a second one without the fault loads the
    // same state file and shows the value written to the first.
    Start({kOptState.name, StatePath()});
    Master master(sim->Path());
    EXPECT_EQ(master.Read(85, 1), std::vector<uint16_t>{42});
}

TEST_F(Sim, DropLeavesOutItsShareOfReplies) {
    Start({kFaultDrop.name, "50"});
    Master master(sim->Path(), 1, 300);
    std::string answered;
    for (int i = 0; i < 6; ++i) answered += master.Read(0, 3).empty() ? '.' : 'r';
    // Half the replies are dropped by counting, beginning with the second, in the same rhythm as
    // the ".x.x" pattern of EvenShare.
    EXPECT_EQ(answered, "r.r.r.");
}

TEST_F(Sim, CorruptCrcSpoilsTheChecksumOnly) {
    Start({kFaultCorruptCrc.name, "100"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    const Bytes reply = line.ReadUntilQuiet();
    ASSERT_EQ(reply.size(), kIdentityReply.size());
    EXPECT_TRUE(std::equal(reply.begin(), reply.end() - 2, kIdentityReply.begin()));
    // The CRC travels low byte first, so reply[9] is the low half and reply[10] the high one. The
    // size check above keeps these indexes in range.
    EXPECT_NE(Crc16(Bytes(reply.begin(), reply.end() - 2)), reply[9] | reply[10] << 8);
}

TEST_F(Sim, WrongAddressAnswersFromAnotherSlave) {
    Start({kFaultWrongAddress.name, "7"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    // The CRC fits the changed address, so a master can recognise this fault by the address alone
    // and not by a checksum error.
    EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x07, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8}));
}

TEST_F(Sim, SplitSendsPiecesWithGaps) {
    Start({kFaultSplit.name, "4", kFaultSplitGap.name, "300"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    // The gap of 300 ms is well above the 100 given here, so the pieces come back as bursts of 4,
    // 4 and 3 bytes and don't run together.
    const auto bursts = line.ReadBursts(100, 1000);
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[0], Bytes(kIdentityReply.begin(), kIdentityReply.begin() + 4));
    EXPECT_EQ(bursts[1], Bytes(kIdentityReply.begin() + 4, kIdentityReply.begin() + 8));
    EXPECT_EQ(bursts[2], Bytes(kIdentityReply.begin() + 8, kIdentityReply.end()));
}

TEST_F(Sim, NoiseComesBeforeTheReply) {
    Start({kFaultNoise.name, "5"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    const Bytes got = line.ReadUntilQuiet();
    ASSERT_EQ(got.size(), 5 + kIdentityReply.size());
    // The noise bytes avoid the slave address 0x01, so a master that searches for it finds the
    // start of the real reply.
    for (size_t i = 0; i < 5; ++i) EXPECT_NE(got[i], 0x01) << "noise byte " << i;
    EXPECT_EQ(Bytes(got.begin() + 5, got.end()), kIdentityReply);
}

TEST_F(Sim, ExceptionAnswersOnlyTheGivenFunction) {
    Start({kFaultException.name, "3:4"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    // 0x83 is function 3 with bit 7 set. The write that follows uses function 6 and gets its
    // normal echo, so the override is bound to the function.
    EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x01, 0x83, 0x04}));
    line.Send(WithCrc({0x01, 0x06, 0x00, 0x55, 0x00, 0x2A}));
    EXPECT_EQ(line.ReadUntilQuiet(), WithCrc({0x01, 0x06, 0x00, 0x55, 0x00, 0x2A}));
}

TEST_F(Sim, WireTimeSpreadsTheReplyOverTheLine) {
    Start({kFaultWireTime.name});
    RawLine line(sim->Path());
    line.Send(WithCrc({0x01, 0x06, 0x00, 0x52, 0x00, 0x00}));  // the driver's own line to 9600 baud
    ASSERT_EQ(line.ReadUntilQuiet().size(), 8u);
    line.Send(WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x12}));
    Bytes reply;
    // A reply of 18 registers has 3 bytes of header, 36 of data and 2 of CRC, 41 in all. Without
    // pacing they could arrive in a single read.
    const int reads = line.ReadsFor(41, reply);  // about 43 ms of bytes at 9600 baud
    EXPECT_GT(reads, 1) << "the reply came in one piece";
    ASSERT_EQ(reply.size(), 41u);
    EXPECT_EQ(reply, WithCrc(Bytes(reply.begin(), reply.end() - 2)));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{0x01, 0x03, 0x24}));
}

TEST_F(Sim, WrongByteCountAndHalfFrameSpoilTheirShareOfReplies) {
    Start({kFaultWrongByteCount.name, "50", kFaultHalfFrame.name, "50"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    EXPECT_EQ(line.ReadUntilQuiet(), kIdentityReply);
    line.Send(kIdentityRequest);
    // Both shares are 50 percent and counted separately, so both fall on the second reply. The
    // count becomes 0xFF first, then 5 of the 11 bytes are sent.
    EXPECT_EQ(line.ReadUntilQuiet(), Bytes({0x01, 0x03, 0xFF, 0x00, 0x09}))
        << "the byte count spoiled, then cut in half";
}

TEST_F(Sim, FloodAnswersTheFirstRequestThenServesAgain) {
    Start({kFaultFlood.name, "1"});
    RawLine line(sim->Path());
    line.Send(kIdentityRequest);
    const Bytes flood = line.ReadUntilQuiet();
    // This read returns once the flood of 1 s has ended; more than 1100 bytes must have come in by
    // then. The next request gets a normal reply, so the flood happens once.
    EXPECT_GT(flood.size(), 100 * kIdentityReply.size());
    line.Send(kIdentityRequest);
    EXPECT_EQ(line.ReadUntilQuiet(), kIdentityReply);
}

// ---- Persistence and stopping ---------------------------------------------------------------------

TEST_F(Sim, ParametersSurviveARestartWithTheStateFile) {
    // Nine registers, R64 to R72. None of them is written again after the restart, so the values
    // read back must come from the state file.
    const std::vector<uint16_t> system = {1500, 1800, 3000, 200, 3100, 300, 48, 18, 0};
    Start({kOptState.name, StatePath()});
    {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(64, system));
    }
    // The master's scope has closed its end of the terminal, and the first process is ended before
    // another one takes over the same file.
    sim->Stop();
    Start({kOptState.name, StatePath()});
    Master master(sim->Path());
    EXPECT_EQ(master.Read(64, 9), system);
}

TEST_F(Sim, WithoutStateFileTheFactorySettingsReturn) {
    Start();
    {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(85, 42));
    }
    sim->Stop();
    Start();
    Master master(sim->Path());
    EXPECT_EQ(master.Read(85, 1), std::vector<uint16_t>{1});
}

TEST_F(Sim, BadStateFileStopsTheStartAndStaysAsItWas) {
    // Zero pole pairs are out of range, as in the PolePairsZero case. The comment line shows
    // whether the file was written anew, since a fresh save would hardly keep it.
    const std::string bad = "# kept\n45=0\n";
    std::ofstream(StatePath()) << bad;
    // Not through Start, which counts a missing port as a failure; here the missing port is what
    // is expected.
    SimProcess refused({kOptState.name, StatePath()}, dir.string());
    EXPECT_TRUE(refused.Path().empty());
    const int status = refused.Stop();
    // Stop returns a wait status, not an exit code, so it has to be unpacked: WIFEXITED rules out
    // death by a signal before the code 2 is compared.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(refused.Stderr().find("driver.state"), std::string::npos) << refused.Stderr();
    std::ifstream in(StatePath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bad);
}

TEST_F(Sim, SigtermStopsCleanlyLeavingOnlyTheStateFile) {
    Start({kOptState.name, StatePath()});
    {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(85, 7));
    }
    // The path is put together while the process runs, so that the same file can be looked for
    // before and after the stop.
    const fs::path announcement = dir / "announce" / (std::to_string(sim->Pid()) + ".port");
    EXPECT_TRUE(fs::exists(announcement));
    const int status = sim->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(announcement));
    std::vector<std::string> left;
    // Looks into subdirectories too, so a forgotten file under announce would show up. The
    // captured .stderr files are left out of the count.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() != ".stderr") left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"driver.state"});
}

TEST_F(Sim, SigintStopsCleanlyToo) {
    Start();
    const fs::path announcement = dir / "announce" / (std::to_string(sim->Pid()) + ".port");
    ::kill(sim->Pid(), SIGINT);
    // Waits up to 2 s for the announcement to vanish before Stop is called. That way SIGINT is
    // shown to end the simulator, and Stop is left to fetch the exit status.
    for (int i = 0; i < 100 && fs::exists(announcement); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(fs::exists(announcement));
    const int status = sim->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// ---- a fixed name for the pseudo-terminal

TEST_F(Sim, LinkNamesTheTerminalAcrossRestartsAndGoesWithTheSimulator) {
    const fs::path link = dir / "veltro9-link";
    // Made as a link to an existing device, so the simulator has to replace a link that still
    // works, not just a broken one.
    fs::create_symlink("/dev/null", link);  // a stale link from before is replaced
    Start({kOptLink.name, link.string()});
    EXPECT_EQ(sim->Path(), link.string()) << "the link is the device to open";
    // Read while the simulator runs, as the link is gone after the stop. It must now lead to a
    // pseudo-terminal and no longer to /dev/null.
    const fs::path first = fs::read_symlink(link);
    EXPECT_EQ(first.string().rfind("/dev/pts/", 0), 0u) << first;
    {
        RawLine line(link.string());
        line.Send(kIdentityRequest);
        EXPECT_EQ(line.ReadUntilQuiet(), kIdentityReply);
    }
    sim->Stop();
    EXPECT_FALSE(fs::is_symlink(link)) << "removed at exit";

    // The second run may be given another terminal number; a master that opens the link by name
    // doesn't notice.
    Start({kOptLink.name, link.string()});
    RawLine line(link.string());
    line.Send(kIdentityRequest);
    EXPECT_EQ(line.ReadUntilQuiet(), kIdentityReply);
}

TEST_F(Sim, LinkNeverOverwritesAFile) {
    // An ordinary file in the link's place, unlike the stale link above, must stop the start and
    // not be replaced.
    const fs::path file = dir / "precious.txt";
    std::ofstream(file) << "keep me";
    SimProcess refused({kOptLink.name, file.string()}, dir.string());
    EXPECT_TRUE(refused.Path().empty());
    EXPECT_NE(refused.Stderr().find("not a symbolic link"), std::string::npos) << refused.Stderr();
    std::ifstream in(file);
    // Reads the whole file again, since a refusal that had already emptied or replaced it would be
    // no use.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

}  // namespace
}  // namespace veltro9::sim::test
