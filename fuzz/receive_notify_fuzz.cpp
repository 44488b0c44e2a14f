// Random byte chunks through ReceiveNotify: the receive buffer never overflows, and every frame
// handed on is at most the longest reply and one the rules accept.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/support/fake_serial_library.h"
#include "modbus/receive_assembly.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Input: byte 0 the device address, byte 1 the starting WritePending, then chunks, each a
// length byte (its top bit unused) followed by that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltro9;
    if (size < 2) return 0;
    testing::FakeSerialLibrary library;
    USART usart;
    RegisterImage image;
    COMMUNICATION master;
    master.Attach(library, usart, image);
    master.DeviceAddress = data[0];
    master.WritePending = data[1] & 1;
    usart.PortOpen = 1;
    size_t pos = 2;
    while (pos < size) {
        const uint8_t header = data[pos++];
        // Chunk lengths up to 127 * 8 so that a few chunks can outrun the 512-byte buffer.
        const size_t length = std::min<size_t>(size_t(header & 0x7F) * 8, size - pos);
        library.Feed({data + pos, data + pos + length});
        pos += length;
        master.Busy = 1;
        std::vector<ReplyFrame> cut;
        ReceiveNotify(usart, master, library, "fuzz", [] {}, {},
                      [&cut](ReplyFrame reply) { cut.push_back(std::move(reply)); });

        Require(usart.ReceiveCount <= USART::kReceiveBufferSize);
        Require(cut.size() <= 1);
        for (const ReplyFrame& reply : cut) {
            Require(!reply.bytes.empty() && reply.bytes.size() <= kMaxReplyLength);
            const Assessment again = AssessHeldBytes(reply.bytes.data(), reply.bytes.size(), master.DeviceAddress);
            Require(again.kind == Assessment::Kind::Complete && again.length == reply.bytes.size());
        }
        // Held bytes are always an unfinished frame: a finished one or a drop empties the buffer.
        if (usart.ReceiveCount > 0) {
            Require(AssessHeldBytes(usart.ReceiveBuffer.data(), usart.ReceiveCount,
                                    master.DeviceAddress)
                        .kind == Assessment::Kind::NeedMore);
            Require(master.Busy.load() == 1);
        }
    }
    return 0;
}
