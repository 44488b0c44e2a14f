#include "session/guard.h"

#include <exception>

#include "dialogs.h"

void RunGuarded(Dialogs& dialogs, const std::function<void()>& handler) {
    // Conversion errors derive from std::exception; their what() is the operator's text.
    try {
        handler();
    } catch (const RefusedInput& refused) {
        dialogs.MessageBox(refused.text(), refused.caption());
    } catch (const std::exception& error) {
        dialogs.ShowMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs.ShowMessage(QString());
    }
}
