// Saves pictures of every page of the main window, of the About window and of the curve window
// into a folder. Given the device path or gateway address of a running veltro9-sim as well, it
// first opens that port, reads the device information and the live state, and reads each
// parameter page on entering it, so the pictures show the driver's values; the curve window then
// plots a start of the motor.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "form_controls.h"
#include "windows/about_form.h"
#include "windows/curve_form.h"
#include "device/register_display.h"
#include "dialogs.h"
#include "windows/mainform.h"
#include "port_library.h"
#include "test_context.h"
#include "windows/traffic_log_window.h"
#include "windows/tuning_assistant.h"

namespace {

constexpr int kReplyPatienceMs = 3000;
constexpr int kCurveMs = 4000;

bool Save(QWidget& window, const QDir& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    if (window.grab().save(path)) return true;
    qWarning("cannot write %s", qPrintable(path));
    return false;
}

// Lets the window run until the request it just sent has been answered and shown.
void WaitForReply(Tmainform& form, TestContext& objects) {
    QDeadlineTimer deadline(kReplyPatienceMs);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (objects.communication.Check() == veltro9::COMMUNICATION::Gate::Free &&
            !form.Session().ReplyOnTheWay() && !form.findChild<QLineEdit*>("Edit2")->text().isEmpty())
            return;
    }
    qWarning("no reply from the simulator");
}

// A gateway is connected in the background.
void WaitForOpen(TestContext& objects) {
    QDeadlineTimer deadline(kReplyPatienceMs);
    while (objects.usart.PortOpen.load() != 1 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (objects.usart.PortOpen.load() != 1) qWarning("the port did not open");
}

void RunFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The motor started and its curve drawn for a few seconds.
void PlotAStart(Tmainform& form, TestContext& objects) {
    form.findChild<QLineEdit*>("Edit3")->setText(QStringLiteral("1500"));
    QDeadlineTimer deadline(kReplyPatienceMs);
    while (objects.communication.Check() != veltro9::COMMUNICATION::Gate::Free && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    form.RunHandler(&Tmainform::Button1Click);
    RunFor(kCurveMs);
}

constexpr int kStepPatienceMs = 30000;
constexpr int kCoastMs = 3000;  // from the curves' 1500 RPM to rest

// The stop command when the line is free, and the time to come to rest: a step starts from rest.
void StopTheMotor(Tmainform& form, TestContext& objects) {
    QDeadlineTimer deadline(kReplyPatienceMs);
    while (objects.communication.Check() != veltro9::COMMUNICATION::Gate::Free && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    form.RunHandler(&Tmainform::Button4Click);
    RunFor(kCoastMs);
}

// A press of one of the assistant's buttons, and the time for what it started.
void PressAndWait(TuningAssistant& tuning, const char* button, int patienceMs = kStepPatienceMs) {
    tuning.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    QDeadlineTimer deadline(patienceMs);
    do QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (tuning.Working() && !deadline.hasExpired());
    RunFor(200);
}

void Read(Tmainform& form, TestContext& objects, Tmainform::Handler read) {
    form.findChild<QLineEdit*>("Edit2")->clear();
    form.RunHandler(read);
    WaitForReply(form, objects);
}

// The code whose wording in the window's language takes the most room in the label of register
// `address`, of those whose Chinese starts with `prefix` (a Hall sensor's "有感", a sensorless
// motor's "无感"; "" for any).
uint16_t WidestWording(Tmainform& form, TestContext& objects, uint32_t address, const char* (*text)(uint16_t),
                       const char* control, const char* prefix) {
    QLabel* label = form.findChild<QLabel*>(QString::fromLatin1(control));
    uint16_t widest = 0;
    int widestWidth = -1;
    for (uint16_t code = 0; code < 64; ++code) {
        if (!QString::fromUtf8(text(code)).startsWith(QString::fromUtf8(prefix))) continue;
        objects.registerImage.Set(address, code);
        form.DecodeRegister(address);
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        if (width > widestWidth) widest = code, widestWidth = width;
    }
    return widest;
}

// The live status with its longest texts: an automatic read that times out (an address nobody
// answers) and the widest control modes, in both languages.
bool SaveLongStatusTexts(Tmainform& form, TestContext& objects, const QDir& folder) {
    bool saved = true;
    form.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
    form.findChild<QLineEdit*>("Edit52")->setText(QStringLiteral("99"));
    form.RunHandler(&Tmainform::Edit52Exit);
    form.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    RunFor(2500);  // past the automatic read's time-out
    form.findChild<QCheckBox*>("CheckBox1")->setChecked(false);
    RunFor(1200);
    for (const QString& language : {QString(), QStringLiteral("-en")}) {
        if (!language.isEmpty()) form.findChild<QAction*>("English1")->trigger();
        for (const auto& [prefix, name] : {std::pair{"有感", "hall"}, std::pair{"无感", "sensorless"}}) {
            objects.registerImage.Set(19, WidestWording(form, objects, 19, veltro9::ModeText, "Label20", prefix));
            form.DecodeRegister(19);
            saved &= Save(form, folder, QStringLiteral("main%1-status-%2.png").arg(language, QLatin1String(name)));
        }
        // And the widest fault beside the last mode.
        objects.registerImage.Set(11, WidestWording(form, objects, 11, veltro9::FaultText, "Label47", ""));
        form.DecodeRegister(11);
        saved &= Save(form, folder, QStringLiteral("main%1-status-fault.png").arg(language));
    }
    form.findChild<QAction*>("N6")->trigger();
    form.findChild<QLineEdit*>("Edit52")->setText(QStringLiteral("1"));
    form.RunHandler(&Tmainform::Edit52Exit);
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots"));
    const QString simulator = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!QDir().mkpath(folder.path())) return 1;

    RecordingDialogs dialogs;
    veltro9::PortLibrary serial;  // a serial port or a gateway (tcp://, rtu+tcp://)
    std::unique_ptr<TestContext> objects =
        simulator.isEmpty() ? std::make_unique<TestContext>() : std::make_unique<TestContext>(serial);
    Tmainform mainform(objects->context, dialogs);
    TForm2 about;
    mainform.AttachAboutForm(&about);
    mainform.show();
    if (!simulator.isEmpty()) {
        mainform.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
        mainform.findChild<DropDownComboBox*>("ComboBox1")->setCurrentIndex(-1);
        mainform.findChild<DropDownComboBox*>("ComboBox1")->setEditText(simulator);
        mainform.RunHandler(&Tmainform::ComboBox1Change);
        // A step test needs the line's fastest speed: at 9600 baud it is refused.
        mainform.findChild<DropDownComboBox*>("ComboBox2")
            ->setCurrentIndex(mainform.findChild<DropDownComboBox*>("ComboBox2")->findText(QStringLiteral("115200")));
        mainform.RunHandler(&Tmainform::ComboBox2Change);
        mainform.RunHandler(&Tmainform::Button5Click);
        WaitForOpen(*objects);
        Read(mainform, *objects, &Tmainform::Button7Click);
        Read(mainform, *objects, &Tmainform::Button8Click);
    }
    bool saved = true;
    // Chinese first, then the same pictures in English, named with "-en".
    for (const QString& language : {QString(), QStringLiteral("-en")}) {
        if (!language.isEmpty()) {
            about.close();
            mainform.findChild<QAction*>("English1")->trigger();
        }
        for (int page = 0; page < mainform.findChild<QTabWidget*>("PageControl1")->count(); ++page) {
            mainform.findChild<QLineEdit*>("Edit2")->clear();
            mainform.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
            if (!simulator.isEmpty() && page > 0) WaitForReply(mainform, *objects);
            saved &= Save(mainform, folder, QStringLiteral("main%1-page%2.png").arg(language).arg(page + 1));
        }
        mainform.N3Click();
        saved &= Save(about, folder, QStringLiteral("about%1.png").arg(language));
    }
    // The added windows, in Chinese.
    about.close();
    mainform.findChild<QAction*>("N6")->trigger();
    mainform.LiveCurves1Click();
    if (!simulator.isEmpty()) PlotAStart(mainform, *objects);
    CurveForm& curves = *mainform.Curves();
    // Two cursors, a third and two thirds along what is shown.
    if (curves.Samples().Size() > 0) {
        const auto [first, end] = curves.VisibleRange();
        if (end > first) {
            curves.PlaceCursor(curves.Samples().At(first + (end - first) / 3).seconds);
            curves.PlaceCursor(curves.Samples().At(first + (end - first) * 2 / 3).seconds);
        }
    }
    saved &= Save(curves, folder, QStringLiteral("curves.png"));
    mainform.TrafficLogItemClick();
    saved &= Save(*mainform.TrafficWindow(), folder, QStringLiteral("traffic-log.png"));
    // The same two in English, and the curves at their smallest.
    mainform.findChild<QAction*>("English1")->trigger();
    saved &= Save(curves, folder, QStringLiteral("curves-en.png"));
    saved &= Save(*mainform.TrafficWindow(), folder, QStringLiteral("traffic-log-en.png"));
    const QSize size = curves.size();
    curves.resize(curves.minimumSizeHint());
    saved &= Save(curves, folder, QStringLiteral("curves-en-smallest.png"));
    curves.resize(size);
    mainform.findChild<QAction*>("N6")->trigger();
    // The pages' tabs marked after a backup was loaded and not yet written, in both languages.
    mainform.TrafficWindow()->close();
    mainform.Curves()->close();
    // The tuning assistant after the operator's own large step, then after a small step and the
    // small step with the suggested gains, in both languages.
    mainform.TuningAssistant1Click();
    TuningAssistant& tuning = *mainform.Tuning();
    if (!simulator.isEmpty()) {
        StopTheMotor(mainform, *objects);
        dialogs.AnswerQuestion(true);
        PressAndWait(tuning, "StepButton");
        saved &= Save(tuning, folder, QStringLiteral("tuning-large.png"));
        mainform.findChild<QAction*>("English1")->trigger();
        saved &= Save(tuning, folder, QStringLiteral("tuning-large-en.png"));
        mainform.findChild<QAction*>("N6")->trigger();
        PressAndWait(tuning, "SmallStepButton");
        PressAndWait(tuning, "ApplyButton");
    }
    saved &= Save(tuning, folder, QStringLiteral("tuning.png"));
    mainform.findChild<QAction*>("English1")->trigger();
    saved &= Save(tuning, folder, QStringLiteral("tuning-en.png"));
    mainform.findChild<QAction*>("N6")->trigger();
    // And after an automatic tuning.
    if (!simulator.isEmpty()) {
        PressAndWait(tuning, "AutoTuneButton", veltro9::tuning::kMostTuningSteps * kStepPatienceMs);
        saved &= Save(tuning, folder, QStringLiteral("tuning-auto.png"));
        mainform.findChild<QAction*>("English1")->trigger();
        saved &= Save(tuning, folder, QStringLiteral("tuning-auto-en.png"));
        mainform.findChild<QAction*>("N6")->trigger();
    }
    tuning.close();
    const QString backup = folder.filePath(QStringLiteral("backup-for-shots.ini"));
    // Without a driver the pages hold no values a backup could be made of.
    if (!simulator.isEmpty() && mainform.SaveBackupFile(backup) == 0 && mainform.LoadBackupFile(backup) == 0) {
        mainform.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
        saved &= Save(mainform, folder, QStringLiteral("main-loaded.png"));
        mainform.findChild<QAction*>("English1")->trigger();
        saved &= Save(mainform, folder, QStringLiteral("main-en-loaded.png"));
        mainform.findChild<QAction*>("N6")->trigger();
    }
    QFile::remove(backup);
    if (!simulator.isEmpty()) saved &= SaveLongStatusTexts(mainform, *objects, folder);
    mainform.close();
    serial.Close(objects->usart.Port);
    for (const auto& shown : dialogs.Taken()) qWarning("message: %s", qPrintable(shown.text));
    return saved ? 0 : 1;
}
