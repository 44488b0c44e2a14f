// Loaded into the program binary by the program tests (LD_PRELOAD): plays an operator who opens
// the port named by VELTRO9_TEST_PORT and presses a read button as soon as the window is up, and
// appends the text of every message box that comes up to the file VELTRO9_TEST_BOXES. Without a
// port it only says that the window is up, by making the file VELTRO9_TEST_SHOWN.

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kRetryMs = 50;

class BoxRecorder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            QFile file(qEnvironmentVariable("VELTRO9_TEST_BOXES"));
            if (file.open(QIODevice::Append)) file.write((box->text() + "\n").toUtf8());
        }
        return false;
    }
};

QWidget* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("Tmainform") && widget->isVisible()) return widget;
    return nullptr;
}

void OpenThePortAndRead() {
    QWidget* window = ShownMainWindow();
    if (!window) {
        QTimer::singleShot(kRetryMs, OpenThePortAndRead);
        return;
    }
    if (qEnvironmentVariableIsSet("VELTRO9_TEST_SHOWN")) QFile(qEnvironmentVariable("VELTRO9_TEST_SHOWN")).open(QIODevice::WriteOnly);
    if (!qEnvironmentVariableIsSet("VELTRO9_TEST_PORT")) return;
    // Typed into the port box: the text goes in and the box hears of the operator's edit.
    auto* portBox = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const QString port = qEnvironmentVariable("VELTRO9_TEST_PORT");
    portBox->setCurrentIndex(-1);
    portBox->lineEdit()->setText(port);
    emit portBox->lineEdit()->textEdited(port);
    window->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    window->findChild<QPushButton*>(QStringLiteral("Button7"))->click();
}

void PlayTheOperator() {
    qApp->installEventFilter(new BoxRecorder(qApp));
    QTimer::singleShot(0, OpenThePortAndRead);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(PlayTheOperator)
