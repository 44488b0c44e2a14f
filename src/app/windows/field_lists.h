#pragma once
// The window's list controls take their items from the register map's list-item column, so the
// window, the command line and the traffic log read the same captions and meanings. The program's
// own line (baud rate, parity) offers the lists of the driver's RS-485 registers, whose codes the
// port settings use too.

class QWidget;

// Gives every list control under `window` its items, in the language of the moment.
void FillFieldLists(QWidget& window);

// Words the items again after a change of language; the selection stays.
void RewordFieldLists(QWidget& window);
