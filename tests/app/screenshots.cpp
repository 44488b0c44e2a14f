// Saves pictures of every page of the main window and of the About window into a folder.

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "about_form.h"
#include "dialogs.h"
#include "mainform.h"
#include "test_context.h"

namespace {

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    if (window.grab().save(path)) return true;
    qWarning("cannot write %s", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots"));
    if (!QDir().mkpath(folder.path())) return 1;

    RecordingDialogs dialogs;
    TestContext objects;
    Tmainform mainform(objects.context, dialogs);
    TForm2 about;
    mainform.AttachAboutForm(&about);
    mainform.show();
    bool saved = true;
    for (int page = 0; page < mainform.PageControl1->count(); ++page) {
        mainform.PageControl1->setCurrentIndex(page);
        saved &= Save(mainform, folder, QStringLiteral("main-page%1.png").arg(page + 1));
    }
    mainform.N3Click();
    saved &= Save(about, folder, QStringLiteral("about.png"));
    return saved ? 0 : 1;
}
