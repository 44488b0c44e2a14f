/*
 * Checks the translation between serial Modbus frames, which end in a CRC, and Modbus TCP frames,
 * which begin with an MBAP header. Requests go through MbapFromRtu. Replies go through
 * MbapReplyAssembly, which is told by Expect which transaction is awaited, takes stream pieces
 * through Feed and gives back complete frames in their serial form. The tests cut, merge and
 * damage that stream and watch the counters and the bytes held.
 */
#include "modbus/mbap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "modbus/crc.h"
#include "mbap_frame.h"
#include "modbus/frames.h"

namespace veltro9 {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Mbap;

// Works on its own copy of the frame and appends the CRC low byte first, the order used on a
// serial line.
Bytes WithCrc(Bytes frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

const Bytes kReadReplyPdu{0x03, 0x04, 0x00, 0x09, 0x00, 0x66};

TEST(MbapRequest, TheRtuRequestLosesItsCrcAndGainsAHeader) {
    const auto rtu = BuildReadRegisters(5, 0x0010, 2);
    // The serial request has 8 bytes. Without its 2 CRC bytes 6 remain, and that is the length in
    // the header, which counts the unit id 5 as well as the function and its data.
    EXPECT_EQ(MbapFromRtu(rtu.data(), rtu.size(), 0x1234), (Bytes{0x12, 0x34, 0, 0, 0, 6, 5, 0x03, 0, 0x10, 0, 2}));
    // A unit id given with the address replaces the frame's own.
    EXPECT_EQ(MbapFromRtu(rtu.data(), rtu.size(), 1, uint8_t(9))[6], 9);
    // Three bytes cannot hold an address, a function and a two-byte CRC.
    EXPECT_TRUE(MbapFromRtu(rtu.data(), 3, 1).empty());
}

// Every way TCP can hand the reply over: whole, byte by byte, in two pieces, merged with others.
TEST(MbapReplyAssembly, AReplyIsRebuiltAsTheRtuFrameHoweverItArrives) {
    const Bytes reply = Mbap(7, {0x09, 0x03, 0x04, 0x00, 0x09, 0x00, 0x66});
    // Carries address 1 from Expect, not the 9 in the reply, so the CRC has to be computed over
    // the changed frame.
    const Bytes rtu = WithCrc({0x01, 0x03, 0x04, 0x00, 0x09, 0x00, 0x66});
    // A piece of 7 bytes ends right after the unit id and one of 8 right after the function code,
    // the places where header and data meet.
    for (size_t piece : {reply.size(), size_t(1), size_t(3), size_t(7), size_t(8)}) {
        MbapReplyAssembly assembly;
        assembly.Expect(7, 0x01);  // the unit id in the reply does not matter: the address sent does
        std::vector<Bytes> out;
        for (size_t at = 0; at < reply.size(); at += piece) {
            const auto got = assembly.Feed(reply.data() + at, std::min(piece, reply.size() - at));
            out.insert(out.end(), got.begin(), got.end());
        }
        ASSERT_EQ(out.size(), 1u) << "pieces of " << piece;
        EXPECT_EQ(out.front(), rtu);
        EXPECT_EQ(assembly.HeldBytes(), 0u);
    }
}

TEST(MbapReplyAssembly, RepliesToOldTransactionsAreDroppedAndCounted) {
    MbapReplyAssembly assembly;
    assembly.Expect(8, 1);
    Bytes merged = Mbap(6, {1, 0x03, 0x02, 0, 1});
    const Bytes old2 = Mbap(7, {1, 0x03, 0x02, 0, 2});
    const Bytes awaited = Mbap(8, {1, 0x03, 0x02, 0, 3});
    merged.insert(merged.end(), old2.begin(), old2.end());
    merged.insert(merged.end(), awaited.begin(), awaited.end());
    const auto out = assembly.Feed(merged.data(), merged.size());
    // The awaited reply comes last in a single Feed, so the two old ones must be skipped without
    // losing what follows them.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front(), WithCrc({1, 0x03, 0x02, 0, 3}));
    EXPECT_EQ(assembly.StaleReplies(), 2u);
    // A second copy of the awaited reply is stale too: one request, one reply.
    EXPECT_TRUE(assembly.Feed(awaited.data(), awaited.size()).empty());
    EXPECT_EQ(assembly.StaleReplies(), 3u);
}

TEST(MbapReplyAssembly, BrokenHeadersDropWhatCameAndTheNextFrameIsFramedAgain) {
    // The third argument of Mbap is the protocol id. The length 0x0100 is 256, while a length of 1
    // covers the unit id and leaves no room for a function.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"protocol id not 0", Mbap(1, {1, 0x03, 0x02, 0, 1}, 1)},
        {"length beyond the longest frame", Bytes{0, 1, 0, 0, 0x01, 0x00, 1, 0x03}},
        {"length without a function", Bytes{0, 1, 0, 0, 0, 1, 1}},
        {"length zero", Bytes{0, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        MbapReplyAssembly assembly;
        assembly.Expect(1, 1);
        EXPECT_TRUE(assembly.Feed(c.bytes.data(), c.bytes.size()).empty()) << c.name;
        EXPECT_EQ(assembly.BrokenHeaders(), 1u) << c.name;
        EXPECT_EQ(assembly.HeldBytes(), 0u) << c.name;
        const Bytes good = Mbap(1, {1, 0x03, 0x02, 0, 1});
        // Expect is not called again: a broken header must not use up the wait for the reply.
        EXPECT_EQ(assembly.Feed(good.data(), good.size()).size(), 1u) << c.name;
    }
}

TEST(MbapReplyAssembly, AFloodHoldsAtMostOneFrame) {
    MbapReplyAssembly assembly;
    assembly.Expect(1, 1);
    Bytes flood;
    for (int i = 0; i < 2000; ++i) {
        // The transactions run from 1000 to 2999 and so never match the awaited 1.
        const Bytes frame = Mbap(uint16_t(1000 + i), Bytes(254, 0x03));
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    // The frames are 260 bytes long and 4096 is no multiple of that, so the cuts fall at changing
    // places inside them.
    for (size_t at = 0; at < flood.size(); at += 4096) {
        EXPECT_TRUE(assembly.Feed(flood.data() + at, std::min<size_t>(4096, flood.size() - at)).empty());
        // The length counts the unit id, which is also the last byte of the header, so one is
        // taken off to avoid counting it twice.
        EXPECT_LE(assembly.HeldBytes(), kMbapHeaderBytes - 1 + kMbapLongestLength);
    }
    EXPECT_EQ(assembly.StaleReplies(), 2000u);
}

}  // namespace
}  // namespace veltro9
