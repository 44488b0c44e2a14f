#pragma once
// What a gateway's connection asks of the system beyond Qt's options, one platform file each.

#include <QtGlobal>

namespace veltro9 {

// Acknowledge what came at once instead of holding the ACK back: a gateway that hands a reply on
// in pieces would otherwise wait for our delayed ACK before its next piece (Nagle's rule on its
// side). Linux clears it after a while, so it is asked again after each read. Quietly nothing
// where the system has no such option.
void AskForQuickAcks(qintptr descriptor);

}  // namespace veltro9
