// Random byte chunks through ReceiveNotify: the receive buffer never overflows, the mailbox
// never holds more than the longest reply, and a frame in the mailbox is one the rules accept.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../tests/support/fake_serial_library.h"
#include "modbus/receive_assembly.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Input: byte 0 the device address, byte 1 the starting WritePending, then chunks, each a
// length byte (with the mailbox-emptying choice in its top bit) followed by that many bytes.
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
        const bool emptyMailbox = header & 0x80;
        // Chunk lengths up to 127 * 8 so that a few chunks can outrun the 512-byte buffer.
        const size_t length = std::min<size_t>(size_t(header & 0x7F) * 8, size - pos);
        library.Feed({data + pos, data + pos + length});
        pos += length;
        if (emptyMailbox) master.FrameLength = 0;
        master.Busy = 1;
        ReceiveNotify(usart, master, library, "fuzz", [] {});

        Require(usart.ReceiveCount <= USART::kReceiveBufferSize);
        const int32_t frameLength = master.FrameLength.load();
        Require(frameLength >= 0 && size_t(frameLength) <= kMaxReplyLength);
        if (frameLength > 0) {
            const Assessment again =
                AssessHeldBytes(master.Frame.data(), size_t(frameLength), master.DeviceAddress);
            Require(again.kind == Assessment::Kind::Complete && again.length == size_t(frameLength));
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
