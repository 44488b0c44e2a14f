#pragma once
// Every event handler runs inside RunGuarded: an exception it throws (a text that does not
// convert to a number, or anything else) is shown as a simple message and the event loop goes on;
// a file that could not be written is said in a warning box, in the operator's language.

#include <QString>
#include <functional>
#include <stdexcept>

class Dialogs;

// A handler that refuses what the operator typed stops with this: shown as a message box with
// its caption, in the operator's language, instead of a simple message.
class RefusedInput : public std::runtime_error {
public:
    RefusedInput(const QString& text, const QString& caption)
        : std::runtime_error(text.toStdString()), text_(text), caption_(caption) {}
    const QString& text() const { return text_; }
    const QString& caption() const { return caption_; }

private:
    QString text_;
    QString caption_;
};

void RunGuarded(Dialogs& dialogs, const std::function<void()>& handler);
