/*
 * Turns list selections into the serial library's line codes, and closes the port when the object
 * is destroyed. Parity, stop-bit and data-bit codes stay separate fields whose bitwise OR is the
 * line mode; a compile-time check compares them with the shared line table row by row.
 */
#include "link/usart.h"

#include <iterator>

#include "link/line_codes.h"

namespace veltro9 {
namespace {

struct LineCodes {
    uint16_t parity;
    uint16_t stopBits;
    uint16_t dataBits;
};

// Indexed by the selected item: 8N1, 8E1, 8O1, 8N2.
constexpr LineCodes kLineCodesByIndex[] = {
    {0, 0, 3},
    {8, 0, 3},
    {24, 0, 3},
    {0, 4, 3},
};
constexpr LineCodes kLineCodesWithoutSelection = {0, 0, 3};

// Each item's codes together make the line mode the line table gives for that item.
constexpr bool CodesMakeTheTablesModes() {
    // Compared first, so that the loop cannot index past the end of a shorter code table.
    if (std::size(kLineCodesByIndex) != std::size(kLineModes)) return false;
    for (size_t i = 0; i < std::size(kLineModes); ++i) {
        const LineCodes& codes = kLineCodesByIndex[i];
        // Item 2, for example, gives 24 | 0 | 3 = 27, the 8O1 row.
        if (int32_t(codes.parity | codes.stopBits | codes.dataBits) != kLineModes[i].lineMode) return false;
    }
    return true;
}
static_assert(CodesMakeTheTablesModes(), "the parity list's codes and the line table disagree");

constexpr int kBaudCodeOfFirstItem = 12;

}  // namespace

USART::~USART() {
    if (library_) library_->Close(Port);
}

void USART::SetBaudFromIndex(int selectedIndex) {
    // No selection (-1) becomes 11, which keeps the adapter's rate; item 4 becomes 16, 115200
    // baud.
    BaudCode = uint16_t(selectedIndex + kBaudCodeOfFirstItem);
}

void USART::SetLineModeFromIndex(int selectedIndex) {
    constexpr int kItems = int(std::size(kLineCodesByIndex));
    const LineCodes& codes = (selectedIndex >= 0 && selectedIndex < kItems)
                                 ? kLineCodesByIndex[selectedIndex]
                                 : kLineCodesWithoutSelection;
    ParityCode = codes.parity;
    StopBitsCode = codes.stopBits;
    DataBitsCode = codes.dataBits;
}

}  // namespace veltro9
