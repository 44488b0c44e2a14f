/*
 * Judges whether a Modbus read or write may go ahead, and keeps no state of its own. Addresses are
 * looked up in the header's block table, values in its range table. CheckWrite tries the new
 * values on a copy, so a refusal leaves the caller's registers as they were.
 */
#include "driver_registers.h"

namespace veltro9::sim {

const RegisterBlock* BlockOf(int address) {
    for (const auto& block : kRegisterBlocks)
        if (address >= block.first && address < block.first + block.count) return &block;
    return nullptr;
}

// One address in a gap refuses the whole span: R2 to R3 fails because no block holds 3.
static bool SpanHasAccess(int first, int count, Access wanted) {
    if (count < 1) return false;
    for (int address = first; address < first + count; ++address) {
        const RegisterBlock* block = BlockOf(address);
        if (!block || (block->access != wanted && block->access != Access::ReadWrite)) return false;
    }
    return true;
}

uint8_t CheckRead(int first, int count) {
    return SpanHasAccess(first, count, Access::ReadOnly) ? 0 : kIllegalDataAddress;
}

bool IsPhasePermutation(const RegisterFile& registers) {
    unsigned seen = 0;
    for (uint16_t address = reg::kPhase12; address <= reg::kPhase56; ++address) {
        for (const unsigned item : {registers[address] & 0xFFu, unsigned{registers[address]} >> 8u}) {
            if (item < 1 || item > 6) return false;
            seen |= 1u << item;
        }
    }
    // 0x7E is bits 1 to 6; six items fill it only when none repeats.
    return seen == 0x7Eu;
}

static bool InRange(int address, uint16_t value) {
    for (const auto& range : kValueRanges)
        if (range.address == address) return value >= range.min && value <= range.max;
    return true;
}

uint8_t CheckWrite(const RegisterFile& registers, int first, const uint16_t* values, int count) {
    if (!SpanHasAccess(first, count, Access::WriteOnly)) return kIllegalDataAddress;
    RegisterFile after = registers;
    bool touchesPhase = false;
    for (int i = 0; i < count; ++i) {
        const int address = first + i;
        if (!InRange(address, values[i])) return kIllegalDataValue;
        after[address] = values[i];
        touchesPhase |= address >= reg::kPhase12 && address <= reg::kPhase56;
    }
    // Moving a number between registers takes one write covering both: on factory settings, 0x0301
    // written to R46 alone repeats 3 and loses 2.
    if (touchesPhase && !IsPhasePermutation(after)) return kIllegalDataValue;
    return 0;
}

}  // namespace veltro9::sim
