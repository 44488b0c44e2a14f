#include "modbus/receive_assembly.h"

#include "util/hex_bytes.h"

#include <gtest/gtest.h>

#include "attached_master.h"

namespace veltro9 {
namespace {

using testing::WithCrc;
using Kind = Assessment::Kind;

struct AssessCase {
    const char* name;
    std::vector<uint8_t> held;
    Kind kind;
    // The length of the frame to cut, which can be less than the bytes held; 0 when the verdict is
    // NeedMore or Drop.
    size_t length;
};
void PrintTo(const AssessCase& c, std::ostream* out) { *out << c.name; }

// Builds a reply of byteCount + 5 bytes: address, function and count before the data, the CRC
// after it. The count in the third byte always agrees with the data, so a row that needs a wrong
// one writes its bytes out.
std::vector<uint8_t> ReadReply(uint8_t function, uint8_t byteCount) {
    std::vector<uint8_t> frame{0x01, function, byteCount};
    frame.resize(size_t(byteCount) + 3, 0x5A);
    return WithCrc(frame);
}

// Cuts a frame short to imitate a first piece. n must not exceed the size, since resize would then
// append zeros instead of cutting.
std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

// The length comes from the function code. Functions 0x03 and 0x40 use the byte count: 6 gives 3 +
// 6 + 2 = 11, and 255 gives 260. 0x41 takes a fixed 10 bytes, write acknowledgements 8 and
// exceptions, with the top bit of the function set, 5. A foreign address is dropped at its first
// byte and an unlisted function at its second, without waiting for more. In the last row 8 bytes
// are held but only 7 belong to the frame.
const AssessCase kAssessCases[] = {
    {"NothingHeld", {}, Kind::NeedMore, 0},
    {"AddressOnly", {0x01}, Kind::NeedMore, 0},
    {"StrayFirstByte", {0x02}, Kind::Drop, 0},
    {"ReadReplyFirstPiece", Prefix(ReadReply(0x03, 6), 5), Kind::NeedMore, 0},
    {"ReadReplyWithoutByteCount", {0x01, 0x03}, Kind::NeedMore, 0},
    {"ReadReplyOneShort", Prefix(ReadReply(0x03, 6), 10), Kind::NeedMore, 0},
    {"ReadReplyComplete", ReadReply(0x03, 6), Kind::Complete, 11},
    {"ReadReplyLongest", ReadReply(0x03, 255), Kind::Complete, 260},
    {"ReadReplyEmptyData", ReadReply(0x03, 0), Kind::Complete, 5},
    {"OwnFunction40", ReadReply(0x40, 4), Kind::Complete, 9},
    {"OwnFunction40Longest", ReadReply(0x40, 255), Kind::Complete, 260},
    {"OwnFunction41Short", {0x01, 0x41, 0, 0, 0, 0, 0, 0, 0}, Kind::NeedMore, 0},
    {"OwnFunction41", {0x01, 0x41, 0, 0, 0, 0, 0, 0, 0, 0}, Kind::Complete, 10},
    {"WriteAckShort", {0x01, 0x10, 0x00, 0x21, 0x00, 0x02, 0x00}, Kind::NeedMore, 0},
    {"WriteMultipleAck", WithCrc({0x01, 0x10, 0x00, 0x21, 0x00, 0x02}), Kind::Complete, 8},
    {"WriteSingleAck", WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x01}), Kind::Complete, 8},
    {"ExceptionReply", WithCrc({0x01, 0x83, 0x02}), Kind::Complete, 5},
    {"ExceptionOfWrite", WithCrc({0x01, 0x90, 0x04}), Kind::Complete, 5},
    {"ExceptionShort", {0x01, 0x86, 0x02, 0x00}, Kind::NeedMore, 0},
    {"UnlistedFunction", {0x01, 0x05}, Kind::Drop, 0},
    {"UnlistedFunctionZero", {0x01, 0x00}, Kind::Drop, 0},
    {"LongerThanTheFrame", [] { auto f = ReadReply(0x03, 2); f.push_back(0x01); return f; }(),
     Kind::Complete, 7},
};

class AssessHeldBytesTest : public ::testing::TestWithParam<AssessCase> {};

TEST_P(AssessHeldBytesTest, CutsByTheFunctionCode) {
    const auto& held = GetParam().held;
    // The device address is 0x01 for the whole table, which is why a lone 0x02 is a stray byte and
    // a lone 0x01 is not.
    const Assessment result = AssessHeldBytes(held.data(), held.size(), 0x01);
    EXPECT_EQ(result.kind, GetParam().kind);
    EXPECT_EQ(result.length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Table, AssessHeldBytesTest, ::testing::ValuesIn(kAssessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A master with a request outstanding and a fake port that receives what a test feeds it.
class ReceiveNotifyTest : public testing::AttachedMaster {
protected:
    void SetUp() override {
        AttachedMaster::SetUp();
        // Set after the base class has done its own set-up. With Busy at 1 a test can see whether
        // the received bytes ended the request.
        master.Busy = 1;
    }

    void Notify() {
        ReceiveNotify(usart, master, library, usart.Port, [this] { ++announcements; }, {}, Collect());
    }
    // Keeps each reply cut, as its owner takes it.
    ReplyCut Collect() {
        return [this](ReplyFrame reply) { cut.push_back(std::move(reply)); };
    }
    void Arrive(const std::vector<uint8_t>& bytes) {
        library.Feed(bytes);
        Notify();
    }
    // The bytes of the last reply cut; none before the first.
    std::vector<uint8_t> LastCut() const { return cut.empty() ? std::vector<uint8_t>{} : cut.back().bytes; }

    int announcements = 0;
    std::vector<ReplyFrame> cut;
};

TEST_F(ReceiveNotifyTest, ReplyInTwoPiecesIsCutWhenComplete) {
    const auto reply = WithCrc({0x01, 0x03, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03});
    usart.AutoReadPending = 1;
    Arrive({reply.begin(), reply.begin() + 5});
    EXPECT_EQ(usart.ReceiveCount, 5);
    EXPECT_TRUE(cut.empty());
    EXPECT_EQ(master.Busy.load(), 1);
    Arrive({reply.begin() + 5, reply.end()});
    EXPECT_EQ(LastCut(), reply);
    EXPECT_EQ(usart.ReceiveCount, 0);
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(usart.AutoReadPending.load(), 0);
}

TEST_F(ReceiveNotifyTest, TwoRepliesInOneReadKeepTheFirstAndLoseTheSecond) {
    const auto first = WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
    auto both = first;
    const auto second = WithCrc({0x01, 0x03, 0x02, 0x00, 0x02});
    both.insert(both.end(), second.begin(), second.end());
    Arrive(both);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(LastCut(), first);
    EXPECT_EQ(usart.ReceiveCount, 0);
    EXPECT_EQ(library.Waiting(), 0u);
}

TEST_F(ReceiveNotifyTest, DropEndsTheRequestWithoutAFrame) {
    usart.AutoReadPending = 1;
    Arrive({0x02});
    EXPECT_TRUE(cut.empty());
    EXPECT_EQ(usart.ReceiveCount, 0);
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(usart.AutoReadPending.load(), 0);
}

// ---- an adapter that gives back the request before the reply

enum class Sent { Read, WriteOne, WriteTwo };

struct EchoCase {
    const char* name;
    Sent sent;
    bool echoKnown;  // an earlier request's echo was seen
    bool echoed;     // the adapter gives this request back
    size_t firstPiece;  // bytes of the first arrival; the rest come in a second one
    bool skipped;
};

const EchoCase kEchoCases[] = {
    {"ReadEchoedInOneRead", Sent::Read, false, true, 0, true},
    {"ReadEchoCutInTheMiddle", Sent::Read, false, true, 5, true},
    {"ReadEchoThenTheReplyApart", Sent::Read, false, true, 8, true},
    {"ReadNotEchoed", Sent::Read, false, false, 0, false},
    // A copy of a one-register write is its acknowledgement, unless the adapter is known to echo.
    {"WriteOneCopyIsTheAcknowledgement", Sent::WriteOne, false, false, 0, false},
    {"WriteOneEchoedOnAnEchoingAdapter", Sent::WriteOne, true, true, 0, true},
    {"WriteOneEchoThenItsAcknowledgementApart", Sent::WriteOne, true, true, 8, true},
    // The acknowledgement of a write of several repeats the request's first six bytes.
    {"WriteTwoNotEchoed", Sent::WriteTwo, false, false, 0, false},
    {"WriteTwoEchoed", Sent::WriteTwo, false, true, 3, true},
};

void PrintTo(const EchoCase& row, std::ostream* out) { *out << row.name; }

class EchoTest : public ReceiveNotifyTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, TheCopyOfTheRequestIsSkippedAndTheReplyCut) {
    const EchoCase& c = GetParam();
    master.Busy = 0;
    master.EchoesSkipped = c.echoKnown ? 1 : 0;
    image.Set(33, 0x0102);
    image.Set(34, 0x0304);
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    switch (c.sent) {
        case Sent::Read:
            request = master.SendReadRegisters(0, 3);
            reply = WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8});
            break;
        case Sent::WriteOne:
            request = master.SendWriteRegister(33);
            reply = request;
            break;
        case Sent::WriteTwo:
            request = master.SendWriteRegisters(33, 2);
            reply = WithCrc({0x01, 0x10, 0x00, 0x21, 0x00, 0x02});
            break;
    }
    std::vector<uint8_t> line = c.echoed ? request : std::vector<uint8_t>{};
    line.insert(line.end(), reply.begin(), reply.end());
    const size_t first = c.firstPiece == 0 ? line.size() : c.firstPiece;
    Arrive({line.begin(), line.begin() + long(first)});
    if (first < line.size()) {
        EXPECT_TRUE(cut.empty()) << "a piece of the echo was cut as a frame";
        Arrive({line.begin() + long(first), line.end()});
    }
    EXPECT_EQ(LastCut(), reply);
    EXPECT_EQ(master.EchoesSkipped.load(), (c.echoKnown ? 1u : 0u) + (c.skipped ? 1u : 0u));
    EXPECT_EQ(master.DiscardedBytes.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, EchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AcknowledgementCase {
    const char* name;
    std::vector<uint8_t> reply;
    uint8_t writePending;
    int announcements;
};
void PrintTo(const AcknowledgementCase& c, std::ostream* out) { *out << c.name; }

class AcknowledgementTest : public ReceiveNotifyTest,
                            public ::testing::WithParamInterface<AcknowledgementCase> {};

// An announcement needs both a pending write and a reply with a write function. WritePending is
// left as it was in either case, while Busy is cleared by every one of these replies.
TEST_P(AcknowledgementTest, AnnouncesOnlyAWriteAckInsideTheWindow) {
    master.WritePending = GetParam().writePending;
    Arrive(GetParam().reply);
    EXPECT_EQ(announcements, GetParam().announcements);
    EXPECT_EQ(master.WritePending.load(), GetParam().writePending);  // the tick clears it
    EXPECT_EQ(master.Busy.load(), 0);
}

// Functions 0x10 and 0x06 are the acknowledgements. The exception 0x90 refuses a write and must
// not be announced as a success, and a read reply during a pending write says nothing about that
// write.
INSTANTIATE_TEST_SUITE_P(
    Table, AcknowledgementTest,
    ::testing::Values(
        AcknowledgementCase{"MultipleAckPending", WithCrc({0x01, 0x10, 0x00, 0x28, 0x00, 0x12}), 1, 1},
        AcknowledgementCase{"MultipleAckNotPending", WithCrc({0x01, 0x10, 0x00, 0x28, 0x00, 0x12}), 0, 0},
        AcknowledgementCase{"SingleAckPending", WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x00}), 1, 1},
        AcknowledgementCase{"ReadReplyPending", WithCrc({0x01, 0x03, 0x02, 0x00, 0x00}), 1, 0},
        AcknowledgementCase{"ExceptionPending", WithCrc({0x01, 0x90, 0x02}), 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The announcement is handed to the window before the frame is: the window cannot process (and
// echo) the acknowledgement ahead of "设置成功！".
TEST_F(ReceiveNotifyTest, AcknowledgementIsAnnouncedBeforeItsFrameIsHandedOn) {
    master.WritePending = 1;
    size_t cutWhenAnnounced = 99;
    library.Feed(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    ReceiveNotify(usart, master, library, usart.Port, [&] { cutWhenAnnounced = cut.size(); }, {}, Collect());
    EXPECT_EQ(cutWhenAnnounced, 0u);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(LastCut().size(), 8u);
}

// The frame carries the request it answers, so a request sent before it is processed does not
// move where its registers go.
TEST_F(ReceiveNotifyTest, FrameKeepsTheStartAndCountOfItsRequest) {
    master.LastStart = 0;
    master.LastCount = 3;
    Arrive(WithCrc({0x01, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}));
    master.LastStart = 40;
    master.LastCount = 18;
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut.back().start, 0u);
    EXPECT_EQ(cut.back().count, 3u);
}

TEST_F(ReceiveNotifyTest, MoreThanTheBufferWaitingNeverOverflowsAndTheRestComesNextTime) {
    // Nine bytes of an unfinished frame are held when 600 more arrive at once.
    std::vector<uint8_t> held{0x01, 0x41};
    held.resize(9, 0x00);  // 0x41 needs 10 bytes
    Arrive(held);
    ASSERT_EQ(usart.ReceiveCount, 9);
    std::vector<uint8_t> flood(600, 0x01);
    library.Feed(flood);
    Notify();
    EXPECT_EQ(library.Waiting(), 600u - (USART::kReceiveBufferSize - 9));
    EXPECT_EQ(LastCut().size(), 10u);
    EXPECT_EQ(usart.ReceiveCount, 0);
    Notify();  // the adapter notifies again while bytes wait
    EXPECT_EQ(library.Waiting(), 0u);
}

TEST_F(ReceiveNotifyTest, FullBufferAlwaysResolvesIntoAFrameOrADrop) {
    std::vector<uint8_t> flood(2000, 0x01);
    library.Feed(flood);
    for (int call = 0; call < 10 && library.Waiting() > 0; ++call) {
        Notify();
        ASSERT_LE(usart.ReceiveCount, USART::kReceiveBufferSize);
    }
    EXPECT_EQ(library.Waiting(), 0u);
}

// A negative count from the library is an error and not a number of bytes. The two bytes held, the
// byte waiting and the open request all stay, so a later notification can go on from there.
TEST_F(ReceiveNotifyTest, NegativeCountChangesNothing) {
    Arrive({0x01, 0x03});
    library.Feed({0x04});
    library.FailCountWith(-1);
    Notify();
    EXPECT_EQ(usart.ReceiveCount, 2);
    EXPECT_EQ(library.Waiting(), 1u);
    EXPECT_EQ(master.Busy.load(), 1);
}

// Each frame is handed on by value with the request it answers, whether or not the one before
// has been looked at yet, and ends its request; a half or a drop hands on nothing.
TEST_F(ReceiveNotifyTest, EachFrameIsHandedOnWithItsRequestAndNothingElseIs) {
    const auto first = WithCrc({0x01, 0x03, 0x02, 0x00, 0x01});
    master.LastStart = 8;
    Arrive({first.begin(), first.begin() + 3});
    EXPECT_TRUE(cut.empty()) << "half a reply";
    Arrive({first.begin() + 3, first.end()});
    master.Busy = 1;
    master.LastStart = 9;
    const auto second = WithCrc({0x01, 0x03, 0x02, 0x00, 0x02});
    Arrive(second);
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(usart.ReceiveCount, 0);
    master.Busy = 1;
    Arrive({0x02, 0x03});
    ASSERT_EQ(cut.size(), 2u) << "dropped bytes were handed on";
    EXPECT_EQ(cut[0].bytes, first);
    EXPECT_EQ(cut[0].start, 8u);
    EXPECT_EQ(cut[1].bytes, second);
    EXPECT_EQ(cut[1].start, 9u);
}

// --- a frame that never completes costs only the request it came with

struct UnfinishedCase {
    const char* name;
    std::vector<uint8_t> unfinished;  // what arrives for the first request, and nothing more
};
// Lets the test framework print the row's name in place of the raw bytes of the struct.
void PrintTo(const UnfinishedCase& row, std::ostream* out) { *out << row.name; }

// Each row leaves the assembly at NeedMore. In the first, the count of 255 asks for 260 bytes when
// only 9 came, so it would go on swallowing later replies if nothing dropped it.
const UnfinishedCase kUnfinished[] = {
    // A byte count of 255 in a 9-byte frame with a correct CRC.
    {"ByteCountTooLarge", {0x01, 0x03, 0xFF, 0x00, 0x01, 0x00, 0x02, 0xCF, 0xE6}},
    {"HalfAReadReply", Prefix(WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}), 4)},
    {"AddressAlone", {0x01}},
    {"OwnFunction41OneShort", {0x01, 0x41, 0, 0, 0, 0, 0, 0, 0}},
};

class UnfinishedFrameTest : public ReceiveNotifyTest,
                            public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(UnfinishedFrameTest, TheNextRequestsReplyIsCut) {
    const auto reply = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    master.SendReadRegisters(8, 2);
    Arrive(GetParam().unfinished);
    ASSERT_TRUE(cut.empty());
    master.Busy = 0;  // the time-out was taken

    master.SendReadRegisters(8, 2);
    Arrive(reply);
    EXPECT_EQ(LastCut(), reply);
    EXPECT_EQ(master.Busy.load(), 0);
    EXPECT_EQ(usart.ReceiveCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, UnfinishedFrameTest, ::testing::ValuesIn(kUnfinished),
                         [](const auto& info) { return std::string(info.param.name); });

// The time-out alone drops nothing: a reply completed late, before any other request, is cut.
TEST_F(ReceiveNotifyTest, AReplyCompletedAfterItsTimeOutIsStillCut) {
    const auto reply = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    master.SendReadRegisters(8, 2);
    Arrive({reply.begin(), reply.begin() + 4});
    master.Busy = 0;  // the time-out was taken
    Arrive({reply.begin() + 4, reply.end()});
    EXPECT_EQ(LastCut(), reply);
}

// Bytes of the new request's reply that arrive in pieces are kept together.
TEST_F(ReceiveNotifyTest, PiecesAfterTheSendBelongToItsReply) {
    const auto reply = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    master.SendReadRegisters(8, 2);
    Arrive({0x01, 0x03, 0xFF});
    master.Busy = 0;
    master.SendReadRegisters(8, 2);
    Arrive({reply.begin(), reply.begin() + 3});
    Arrive({reply.begin() + 3, reply.end()});
    EXPECT_EQ(LastCut(), reply);
}

// ---- a reply that comes after its time-out while the next request leaves

struct LateReplyCase {
    const char* name;
    // Points to the fake library's hook that runs a function inside the next count or the next
    // read, which places the send in the middle of ReceiveNotify without a second thread.
    void (testing::FakeSerialLibrary::*during)(std::function<void()>);  // where the send falls
};
void PrintTo(const LateReplyCase& row, std::ostream* out) { *out << row.name; }

class LateReplyTest : public ReceiveNotifyTest, public ::testing::WithParamInterface<LateReplyCase> {};

// The device information read timed out; its reply comes as the operator's motor read leaves.
TEST_P(LateReplyTest, IsNeitherStoredAsTheNextRequestsReplyNorEndsIt) {
    master.Busy = 0;
    master.SendReadRegisters(0, 3);
    master.Busy = 0;  // the time-out was taken
    const auto late = WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x00, 0x66, 0x0B, 0xB8});
    library.Feed(late);
    (library.*GetParam().during)([this] {
        ASSERT_EQ(master.SendReadIfFree(40, 18, COMMUNICATION::RequestKind::Operator, nullptr), COMMUNICATION::Gate::Free);
    });
    std::vector<std::string> observed;
    ReceiveNotify(
        usart, master, library, usart.Port, [this] { ++announcements; },
        [&](const uint8_t* bytes, size_t length, bool frame) {
            observed.push_back((frame ? "frame " : "discarded ") + FormatHexBytes(bytes, uint16_t(length)));
        },
        Collect());
    EXPECT_TRUE(cut.empty()) << "handed on for the motor read";
    EXPECT_EQ(master.Busy.load(), 1) << "the motor read was ended by another request's reply";
    EXPECT_EQ(usart.ReceiveCount, 0);
    EXPECT_EQ(observed, std::vector<std::string>{"discarded " + FormatHexBytes(late.data(), uint16_t(late.size()))});

    // The motor read's own reply is cut and stored where it belongs.
    std::vector<uint16_t> registers(18, 7);
    const auto reply = testing::ReadReply(registers);
    Arrive(reply);
    EXPECT_EQ(LastCut(), reply);
    EXPECT_EQ(cut.back().start, 40u);
    EXPECT_EQ(master.Busy.load(), 0);
}

// The send can fall at two points, while the waiting bytes are counted or while they are read. A
// check made only before or only after one of these steps would let the other case through.
INSTANTIATE_TEST_SUITE_P(Table, LateReplyTest,
                         ::testing::Values(LateReplyCase{"SentWhileTheBytesAreCounted",
                                                         &testing::FakeSerialLibrary::DuringNextCount},
                                           LateReplyCase{"SentWhileTheBytesAreRead",
                                                         &testing::FakeSerialLibrary::DuringNextRead}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveNotifyTest, CutsForTheAddressOfTheMoment) {
    master.DeviceAddress = 7;
    const auto reply = WithCrc({0x07, 0x06, 0x00, 0x20, 0x00, 0x00});
    Arrive(reply);
    EXPECT_EQ(LastCut(), reply);
}

// ---- what the traffic log is shown of the line

struct ObservedCase {
    const char* name;
    std::vector<std::vector<uint8_t>> arrivals;  // one notification each, after one request
    std::vector<std::string> observed;          // "frame HEX" or "discarded HEX", in order
};
void PrintTo(const ObservedCase& c, std::ostream* out) { *out << c.name; }

class ObservedTest : public ReceiveNotifyTest, public ::testing::WithParamInterface<ObservedCase> {};

TEST_P(ObservedTest, EveryByteIsSeenOnceAsAFrameOrDiscarded) {
    std::vector<std::string> observed;
    const ReceiveObserver observe = [&](const uint8_t* bytes, size_t length, bool frame) {
        observed.push_back((frame ? "frame " : "discarded ") + FormatHexBytes(bytes, uint16_t(length)));
    };
    for (const auto& bytes : GetParam().arrivals) {
        master.SendReadRegisters(8, 1);
        library.Feed(bytes);
        ReceiveNotify(usart, master, library, usart.Port, {}, observe, {});
    }
    EXPECT_EQ(observed, GetParam().observed);
}

// A frame and the bytes behind it are reported separately, in the order of the line. In the last
// row 01 03 02 waits unreported after its own notification, and only the next one reports it as
// discarded, before the frame. The expected texts end in a space because FormatHexBytes writes one
// after each byte.
const ObservedCase kObserved[] = {
    {"ReplyIsAFrame", {{0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x86}}, {"frame 01 03 02 00 07 F9 86 "}},
    {"WrongAddressIsDiscarded", {{0x02, 0x03, 0x02}}, {"discarded 02 03 02 "}},
    {"BytesAfterTheFrameAreDiscarded",
     {{0x01, 0x83, 0x02, 0xC0, 0xF1, 0x01, 0x03}},
     {"frame 01 83 02 C0 F1 ", "discarded 01 03 "}},
    {"HalfAReplyIsDiscardedWhenTheNextRequestsReplyComes",
     {{0x01, 0x03, 0x02}, {0x01, 0x03, 0x02, 0x00, 0x07, 0xF9, 0x86}},
     {"discarded 01 03 02 ", "frame 01 03 02 00 07 F9 86 "}},
};
INSTANTIATE_TEST_SUITE_P(Table, ObservedTest, ::testing::ValuesIn(kObserved),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro9
