#pragma once
// A tab widget's tabs in the room it has: when their names in the language shown (and the font
// the system gives) are wider than the widget, the space beside each name narrows, down to a few
// pixels, so that every tab shows whole; only names too long even then scroll. Names that fit keep
// the style's spacing. It follows every later change of the names (a change of language).

class QTabWidget;

void FitTabsToWidth(QTabWidget* tabs);
