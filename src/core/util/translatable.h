#pragma once
// Marks a fixed text that the window shows in the operator's language. It expands to the text
// itself: the core stays free of Qt, and the window's translation tools find the texts by this
// name (lupdate's -tr-function-alias).

#define VELTRO9_TRANSLATABLE(context, text) text
