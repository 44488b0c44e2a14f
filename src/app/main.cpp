#include <QApplication>

#include "about_form.h"
#include "dialogs.h"
#include "mainform.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtDialogs dialogs;
    Tmainform mainform(dialogs);
    TForm2 Form2;
    mainform.AttachAboutForm(&Form2);
    mainform.show();
    return app.exec();
}
