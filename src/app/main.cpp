#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "windows/about_form.h"
#include "app_context.h"
#include "close_on_signal.h"
#include "dialogs.h"
#include "globals.h"
#include "windows/mainform.h"
#include "paraset_location.h"

namespace {

// --version and --help are answered before the window's application exists, so that they work
// without a display. Every other argument is left to QApplication (-platform, -style and the like).
void AnswerInformationOptions(int argc, char* argv[]) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words: -reverse must not read as -r -e -v ... (a version).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Configuration tool of the VELTRO-9 motor driver"));
    // Not addHelpOption(): its --help-all lists Qt's options, which needs the application object.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);  // unknown options are Qt's own or harmless: the window starts as usual
    if (parser.isSet(version)) parser.showVersion();
    if (parser.isSet(help)) {
        // Without the application object the parser cannot know the program's name.
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QCoreApplication::applicationName())),
                   stdout);
        std::exit(EXIT_SUCCESS);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication::setOrganizationName(QStringLiteral("veltro9"));
    QApplication::setApplicationName(QStringLiteral("veltro9"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRO9_VERSION));
    AnswerInformationOptions(argc, argv);
    QApplication app(argc, argv);
    // Run as the application ends, after the windows: the port library is a global and outlives it.
    qAddPostRoutine([] { SerialPortLibrary.Shutdown(); });
    COMMUNICATION.Attach(SerialPortLibrary, USART, RegisterImage);

    AppContext context{USART,           SYS_TIMER,       COMMUNICATION,
                       RegisterImage,   SerialPortLibrary, MessageLanguage,
                       ParasetLocationOfThisProgram()};
    QtDialogs dialogs;
    Tmainform mainform(context, dialogs);
    // The About window is made when it is first asked for; it goes before the main window.
    std::unique_ptr<TForm2> Form2;
    mainform.AttachAboutForm([&Form2] {
        if (!Form2) Form2 = std::make_unique<TForm2>();
        return Form2.get();
    });
    // Signals are taken from the event loop only, so never before the window has been shown.
    const CloseOnSignals closeOnSignals(&mainform, [&mainform] { mainform.StopMotorBeforeExit(); });
    mainform.show();
    return app.exec();
}
