/*
 * Runs a handler and picks the dialog by the type of what it throws.
 */
#include "session/guard.h"

#include <exception>

#include "dialogs.h"
#include "file_reasons.h"
#include "messages.h"
#include "util/ini_file.h"

void RunGuarded(Dialogs& dialogs, const std::function<void()>& handler) {
    // Conversion errors derive from std::exception; their what() is the operator's text.
    try {
        handler();
    } catch (const RefusedInput& refused) {
        // RefusedInput is a std::runtime_error: caught after std::exception, it would lose its
        // caption.
        dialogs.MessageBox(refused.text(), refused.caption());
    } catch (const veltro9::IniWriteError& error) {
        dialogs.MessageBox(FileNotWrittenText(error), MessageText(Msg::CaptionWarning));
    } catch (const std::exception& error) {
        dialogs.ShowMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        // Anything else thrown carries no what() to show, so the message is empty.
        dialogs.ShowMessage(QString());
    }
}
