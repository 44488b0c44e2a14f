// Read replies with a correct CRC through the classification, the storing and the display of
// every stored register: nothing is written outside the request's registers, no more registers
// are stored than were asked for, and every register decodes without fault.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/support/fake_serial_library.h"
#include "device/register_display.h"
#include "device/response.h"
#include "fuzz_support.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

// Input: the request's start and count (a word each), then the reply's byte count and data.
// The address, function code and CRC are put around them, so that the input passes the CRC check;
// a last input bit instead sends the bytes as they come.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t start = in.Word();
    const uint32_t asked = in.Word();
    const bool raw = in.Byte() & 1;
    const std::string body = in.Rest();
    std::vector<uint8_t> frame;
    if (raw) {
        frame.assign(body.begin(), body.end());
    } else {
        frame = {0x01, 0x03};
        frame.insert(frame.end(), body.begin(), body.end());
        frame = testing::WithCrc(frame);
    }
    // A reply whose byte count is not twice the registers asked for is refused before it is stored.
    if (ClassifyReply(frame.data(), frame.size(), asked) != ReplyKind::ReadReply) return 0;

    RegisterImage image;
    constexpr uint16_t kUntouched = 0xA55A;
    for (size_t a = 0; a < RegisterImage::kSize; ++a) image.Set(a, kUntouched);
    RegisterDisplay display;
    display.StartReply();
    size_t calls = 0;
    uint32_t last = 0;
    const size_t count = StoreReadReply(frame.data(), frame.size(), start, asked, image, [&](uint32_t address) {
        Require(address >= start && address - start < asked && address < RegisterImage::kSize);
        Require(calls == 0 || address > last);
        last = address;
        ++calls;
        const ShownValue shown = display.Show(image, address);
        Require(shown.control != nullptr);
    });
    Require(count <= asked && calls <= count);
    for (size_t a = 0; a < RegisterImage::kSize; ++a)
        if (a < start || a - start >= count) Require(image.Get(a) == kUntouched);
    return 0;
}
