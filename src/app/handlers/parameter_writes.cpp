// The five "设    置" handlers: each page's fields encoded into RegisterImage in the page's own
// order, then its whole block in one 0x10 request, announced when the driver acknowledges it.

#include "windows/mainform.h"

namespace blocks = veltro9::blocks;

void Tmainform::Button10Click() { WriteParameterBlock(blocks::kMotor); }
void Tmainform::Button12Click() { WriteParameterBlock(blocks::kSystem); }
void Tmainform::Button14Click() { WriteParameterBlock(blocks::kPid); }
void Tmainform::Button3Click() { WriteParameterBlock(blocks::kRs485); }
void Tmainform::Button15Click() { WriteParameterBlock(blocks::kCan); }

// The write window opens before any field is converted; a field that cannot be sent (not a number,
// too large, a phase text the rule refuses) stops the write there (the fields before it are
// already stored) and nothing is sent.
void Tmainform::WriteParameterBlock(veltro9::RegisterBlock block) {
    if (!RequestMayLeave(ctx_.communication.BeginParameterWrite(), [this, block] { WriteParameterBlock(block); })) return;
    for (const veltro9::RegisterRow* field : veltro9::WriteOrder(block)) page_->EncodeField(*field);
    ShowSent(ctx_.communication.SendWriteRegisters(block.start, block.count));
}

// For values that must go back exactly as they were read, which a page's decimals cannot carry.
void Tmainform::WriteBlockAsStored(veltro9::RegisterBlock block) {
    if (!RequestMayLeave(ctx_.communication.BeginParameterWrite(), [this, block] { WriteBlockAsStored(block); })) return;
    ShowSent(ctx_.communication.SendWriteRegisters(block.start, block.count));
}
