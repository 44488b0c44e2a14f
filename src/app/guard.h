#pragma once
// Every event handler runs inside RunGuarded: an exception it throws (a text that does not
// convert to a number, or anything else) is shown as a simple message and the event loop goes on.

#include <functional>

class Dialogs;

void RunGuarded(Dialogs& dialogs, const std::function<void()>& handler);
