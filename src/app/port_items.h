#pragma once
// The port list's items as the window shows them: the ports found now, a running simulator's
// item in the window's language, which follows a language switch.

class QComboBox;

// Appends the present ports' items to the box.
void AddPortItems(QComboBox& box);
// The simulator items already listed, in the language installed now.
void RewordSimulatorItems(QComboBox& box);
