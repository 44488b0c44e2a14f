#include <QApplication>

#include "about_form.h"
#include "app_context.h"
#include "close_on_signal.h"
#include "dialogs.h"
#include "globals.h"
#include "mainform.h"
#include "paraset_location.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("veltro9"));
    QApplication::setApplicationName(QStringLiteral("veltro9"));
    COMMUNICATION.Attach(SerialPortLibrary, USART, RegisterImage);

    AppContext context{USART,           SYS_TIMER,       COMMUNICATION,
                       RegisterImage,   SerialPortLibrary, MessageLanguage,
                       ParasetLocationOfThisProgram()};
    QtDialogs dialogs;
    Tmainform mainform(context, dialogs);
    TForm2 Form2([] { return int(MessageLanguage.load()); });
    mainform.AttachAboutForm(&Form2);
    // Signals are taken from the event loop only, so never before the window has been shown.
    const CloseOnSignals closeOnSignals(&mainform);
    mainform.show();
    return app.exec();
}
