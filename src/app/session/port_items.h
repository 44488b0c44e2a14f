#pragma once
// The port list's items as the window shows them: the ports found now, a running simulator's
// item in the window's language, which follows a language switch.

#include <QStringList>

class QComboBox;

// Appends the present ports' items to the box: `discovered` as the discovery gives them.
void AddPortItems(QComboBox& box, const QStringList& discovered);
void AddPortItems(QComboBox& box);  // the ports present now
// The simulator items already listed, in the language installed now.
void RewordSimulatorItems(QComboBox& box);
