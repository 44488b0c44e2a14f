#include "windows/mainform.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenuBar>

#include "windows/about_form.h"
#include "widgets/app_font.h"
#include "windows/curve_form.h"
#include "dialogs.h"
#include "windows/field_lists.h"
#include "session/guard.h"
#include "widgets/label_fit.h"
#include "session/session_facts.h"
#include "widgets/tab_fit.h"
#include "windows/traffic_log_window.h"
#include "windows/tuning_assistant.h"
#include "ui_mainform.h"

namespace {

constexpr int kClientWidth = 699;
constexpr int kClientHeight = 543;
constexpr QPoint kFirstPosition{411, 152};
constexpr int kFirstPage = 1;  // TabSheet2 "电机参数"

struct ClickWiring {
    QPushButton* Ui::Tmainform::*button;
    Tmainform::Handler handler;
};
constexpr ClickWiring kClicks[] = {
    {&Ui::Tmainform::Button1, &Tmainform::Button1Click},
    {&Ui::Tmainform::Button2, &Tmainform::Button2Click},
    {&Ui::Tmainform::Button3, &Tmainform::Button3Click},
    {&Ui::Tmainform::Button4, &Tmainform::Button4Click},
    {&Ui::Tmainform::Button5, &Tmainform::Button5Click},
    {&Ui::Tmainform::Button6, &Tmainform::Button6Click},
    {&Ui::Tmainform::Button7, &Tmainform::Button7Click},
    {&Ui::Tmainform::Button8, &Tmainform::Button8Click},
    {&Ui::Tmainform::Button9, &Tmainform::Button9Click},
    {&Ui::Tmainform::Button10, &Tmainform::Button10Click},
    {&Ui::Tmainform::Button11, &Tmainform::Button11Click},
    {&Ui::Tmainform::Button12, &Tmainform::Button12Click},
    {&Ui::Tmainform::Button13, &Tmainform::Button13Clickk},
    {&Ui::Tmainform::Button14, &Tmainform::Button14Click},
    {&Ui::Tmainform::Button15, &Tmainform::Button15Click},
    {&Ui::Tmainform::Button16, &Tmainform::Button16Click},
    {&Ui::Tmainform::Button17, &Tmainform::Button17Click},
};

struct ComboWiring {
    DropDownComboBox* Ui::Tmainform::*combo;
    Tmainform::Handler handler;
};
constexpr ComboWiring kComboChanges[] = {
    {&Ui::Tmainform::ComboBox1, &Tmainform::ComboBox1Change},
    {&Ui::Tmainform::ComboBox2, &Tmainform::ComboBox2Change},
    {&Ui::Tmainform::ComboBox5, &Tmainform::ComboBox5Change},
};

struct PageWiring {
    FormPage* Ui::Tmainform::*sheet;
    Tmainform::Handler handler;
};
constexpr PageWiring kPageEntries[] = {
    {&Ui::Tmainform::TabSheet2, &Tmainform::TabSheet2Show},
    {&Ui::Tmainform::TabSheet3, &Tmainform::TabSheet3Show},
    {&Ui::Tmainform::TabSheet4, &Tmainform::TabSheet4Show},
    {&Ui::Tmainform::TabSheet5, &Tmainform::TabSheet5Show},
};

struct MenuWiring {
    QAction* Ui::Tmainform::*action;
    Tmainform::Handler handler;
};
constexpr MenuWiring kMenuCommands[] = {
    {&Ui::Tmainform::N4, &Tmainform::N4Click},
    {&Ui::Tmainform::N5, &Tmainform::N5Click},
    {&Ui::Tmainform::N7, &Tmainform::N7Click},
    {&Ui::Tmainform::N3, &Tmainform::N3Click},
    {&Ui::Tmainform::English1, &Tmainform::English1Click},
    {&Ui::Tmainform::N6, &Tmainform::N6Click},
    {&Ui::Tmainform::TrafficLogItem, &Tmainform::TrafficLogItemClick},
    {&Ui::Tmainform::LiveCurves1, &Tmainform::LiveCurves1Click},
    {&Ui::Tmainform::TuningAssistant1, &Tmainform::TuningAssistant1Click},
    {&Ui::Tmainform::StopMotor1, &Tmainform::SendStop},
};

// Start state of a combo box: the selected item (-1 none) and, without a selection, the text shown.
struct ComboStart {
    DropDownComboBox* Ui::Tmainform::*combo;
    int index;
    const char* text;
};
constexpr ComboStart kComboStarts[] = {
    {&Ui::Tmainform::ComboBox1, 0, ""},
    {&Ui::Tmainform::ComboBox2, 0, ""},
    {&Ui::Tmainform::ComboBox5, -1, "无+1停止位"},
    {&Ui::Tmainform::ComboBox3, -1, ""},
    {&Ui::Tmainform::ComboBox4, -1, ""},
    {&Ui::Tmainform::ComboBox6, -1, ""},
    {&Ui::Tmainform::ComboBox7, -1, ""},
    {&Ui::Tmainform::ComboBox8, -1, ""},
    {&Ui::Tmainform::ComboBox9, -1, ""},
    {&Ui::Tmainform::ComboBox10, -1, ""},
    {&Ui::Tmainform::ComboBox11, -1, ""},
    {&Ui::Tmainform::ComboBox12, -1, ""},
};

// Moving focus to another window or into a popup is not the operator leaving the field.
bool LeavesField(const QEvent* event) {
    if (event->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

Tmainform::Tmainform(AppContext& context, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::Tmainform>()),
      ctx_(context),
      dialogs_(dialogs) {
    setFont(AppFont(AppFontRole::Controls));
    ui_->setupUi(this);
    MakePageBinding();
    SetUpWindow();
    SetUpStartValues();
    SetUpMenu();
    MakePortController();
    WireEvents();
    WireSession();
}

// A window destroyed without being closed still stops the hand-overs before its controls go.
Tmainform::~Tmainform() {
    session_.StopHandOvers();
    // A list still open is closed as the controls go, when this window is no longer whole.
    disconnect(ui_->ComboBox1, &DropDownComboBox::closedUp, this, nullptr);
    // Before the session goes: the curve and tuning windows report their end of reading to it.
    delete curves_;
    delete tuning_;
}

void Tmainform::SetUpWindow() {
    labelFit_ = new PageLabelFit(ui_->centralwidget, ui_->PageControl1);
    FitTabsToWidth(ui_->PageControl1);
    // The layout is pixel-placed for a 699 × 543 client area below the menu bar.
    ui_->centralwidget->setFixedSize(kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    move(kFirstPosition);
    Timer1 = session_.TickTimer();
}

void Tmainform::SetUpStartValues() {
    FillFieldLists(*this);
    for (const ComboStart& start : kComboStarts) {
        DropDownComboBox* combo = ui_.get()->*start.combo;
        combo->setCurrentIndex(start.index);
        if (start.index < 0) combo->setEditText(QString::fromUtf8(start.text));
    }
    RadioGroup2Items = new QButtonGroup(this);
    RadioGroup2Items->setObjectName(QStringLiteral("RadioGroup2Items"));
    int id = 0;
    for (QRadioButton* item : {ui_->RadioGroup2Item0, ui_->RadioGroup2Item1, ui_->RadioGroup2Item2})
        RadioGroup2Items->addButton(item, id++);
    SetRadioGroup2ItemIndex(0);
    ui_->PageControl1->setCurrentIndex(kFirstPage);
}

void Tmainform::SetUpMenu() {
    ui_->N1->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ui_->N2->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui_->N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    ui_->N5->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Menu shortcuts must fire whichever page or field has the focus.
    for (QAction* action : {ui_->N4, ui_->N5}) action->setShortcutContext(Qt::WindowShortcut);
    // The stop key works from every window of the program: the curves, the traffic log and the
    // tuning assistant as well as this one.
    ui_->StopMotor1->setShortcut(QKeySequence(Qt::Key_F12));
    ui_->StopMotor1->setShortcutContext(Qt::ApplicationShortcut);
    // The two languages: checkable, exactly one checked.
    auto* languages = new QActionGroup(this);
    languages->setObjectName(QStringLiteral("Languages"));
    for (QAction* item : {ui_->English1, ui_->N6}) {
        item->setCheckable(true);
        languages->addAction(item);
    }
    ShowLanguageInMenu();
}

void Tmainform::WireEvents() {
    for (const ClickWiring& wiring : kClicks)
        connect(ui_.get()->*wiring.button, &QPushButton::clicked, this,
                [this, handler = wiring.handler] { RunHandler(handler); });
    for (const ComboWiring& wiring : kComboChanges)
        connect(ui_.get()->*wiring.combo, &DropDownComboBox::operatorChanged, this,
                [this, handler = wiring.handler] { RunHandler(handler); });
    for (const MenuWiring& wiring : kMenuCommands)
        connect(ui_.get()->*wiring.action, &QAction::triggered, this,
                [this, handler = wiring.handler] { RunHandler(handler); });
    connect(ui_->ComboBox1, &DropDownComboBox::dropDown, this,
            [this] { RunHandler(&Tmainform::ComboBox1DropDown); });
    connect(ui_->ComboBox1, &DropDownComboBox::closedUp, this, [this] { port_->ShowChosenPortIfNoneWasPicked(); });
    connect(ui_->Edit17, &QLineEdit::textChanged, this, [this] { RunHandler(&Tmainform::Edit17Change); });
    connect(ui_->PageControl1, &QTabWidget::currentChanged, this, &Tmainform::RunPageEntry);
    ui_->Edit52->installEventFilter(this);
}

void Tmainform::WireSession() {
    session_.SetTickHandler([this] { RunHandler(&Tmainform::Timer1Timer); });
    session_.SetAutomaticUpdate([this] { return ui_->CheckBox1->isChecked(); });
    connect(ui_->CheckBox1, &QCheckBox::toggled, &session_, &MasterSession::WakeTick);
    // A write-all waits for the master to be free, which only the tick can make it.
    connect(&session_, &MasterSession::TicksCounted, this, [this] {
        if (writeAll_) RunHandler(&Tmainform::AdvanceWriteAll);
    });
    connect(&session_, &MasterSession::ReplyWaiting, this, &Tmainform::ProcessResponse);
    keepAlive_ = new QTimer(this);
    keepAlive_->setInterval(100);
    connect(keepAlive_, &QTimer::timeout, this, [this] {
        if (!MotorMayTurn()) return keepAlive_->stop();
        RunHandler(&Tmainform::KeepLinkAlive);
    });
    connect(&session_, &MasterSession::TimedOut, this, &Tmainform::ReportTimeout);
    // Said once a port, as the traffic log says it: every request comes back before its reply.
    connect(&session_, &MasterSession::AdapterEchoes, this,
            [this] { dialogs_.MessageBox(Text(Msg::AdapterEchoes), Text(Msg::CaptionTips)); });
    // A backup save waiting for pages goes on with each reply, and gives up at a time-out.
    connect(&session_, &MasterSession::ReplyHandled, this, [this] {
        if (!pagesBeforeSave_.empty()) RunHandler(&Tmainform::ReadNextPageBeforeSave);
    });
    connect(&session_, &MasterSession::TimedOut, this, [this] { pagesBeforeSave_.clear(); });
    connect(&session_, &MasterSession::LiveStatusReadSent, this, &Tmainform::ShowSent);
    connect(&session_, &MasterSession::WriteAcknowledged, this, &Tmainform::AnnounceWriteAcknowledged);
    connect(&session_, &MasterSession::PortLost, this,
            [this](const std::string& port) { RunGuarded(dialogs_, [this, &port] { port_->AdapterLost(port); }); });
    connect(&session_, &MasterSession::TrafficAppended, this, [this](size_t added) {
        if (trafficWindow_) trafficWindow_->Appended(added);
    });
}

void Tmainform::MakePageBinding() {
    PageBinding::Hooks hooks;
    hooks.showWording = [this](QLabel* label, const char* context, const char* source) {
        ShowWording(label, context, source);
    };
    hooks.forgetWording = [this](QLabel* label) { wordings_.remove(label); };
    const PageBinding::Controls controls{ui_->PageControl1, ui_->Edit37};
    page_ = std::make_unique<PageBinding>(ctx_, *this, controls, std::move(hooks));
}

// A register just stored, shown in its control.
void Tmainform::DecodeRegister(uint32_t address) { page_->DecodeRegister(address); }

void Tmainform::RunHandler(Handler handler) {
    RunGuarded(dialogs_, [this, handler] { (this->*handler)(); });
}

void Tmainform::RunPageEntry(int index) {
    // A tab takes no focus, so the address typed last has not been taken yet: the page's read
    // must go to the address the field shows.
    if (focusWidget() == ui_->Edit52) RunHandler(&Tmainform::Edit52Exit);
    const QWidget* page = ui_->PageControl1->widget(index);
    for (const PageWiring& wiring : kPageEntries)
        if (ui_.get()->*wiring.sheet == page) RunHandler(wiring.handler);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Edit52 && LeavesField(event)) RunHandler(&Tmainform::Edit52Exit);
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    RunHandler(&Tmainform::FormShow);
    session_.AllowTick(true);
    // Once the window is up and its tick runs: putting the words back takes the line.
    QMetaObject::invokeMethod(this, [this] { RunHandler(&Tmainform::OfferJournalLeftBehind); }, Qt::QueuedConnection);
}

void Tmainform::closeEvent(QCloseEvent* event) {
    if (!MayCloseWithMotor()) return event->ignore();
    if (!destroyed_) {
        destroyed_ = true;
        session_.AllowTick(false);
        // Its reads end before the window's own end.
        if (curves_ != nullptr) curves_->close();
        if (tuning_ != nullptr) tuning_->StopBeforePortCloses();
        PutBackLinkGuard();
        RunHandler(&Tmainform::FormDestroy);
    }
    // The log's window goes with the main one rather than outliving it on screen.
    if (trafficWindow_) trafficWindow_->close();
    if (tuning_) tuning_->close();
    QMainWindow::closeEvent(event);
}

int Tmainform::RadioGroup2ItemIndex() const { return RadioGroup2Items->checkedId(); }

void Tmainform::SetRadioGroup2ItemIndex(int index) {
    if (QAbstractButton* item = RadioGroup2Items->button(index)) item->setChecked(true);
}

void Tmainform::TrafficLogItemClick() {
    if (trafficWindow_ == nullptr) {
        trafficWindow_ = new TrafficLogWindow(session_.Traffic(), dialogs_, this);
        trafficWindow_->SetSessionDescription([this] { return DescribeSession(CurrentSessionFacts(session_), true); });
    }
    trafficWindow_->show();
    trafficWindow_->raise();
    trafficWindow_->activateWindow();
}

void Tmainform::N3Click() {
    if (about_ == nullptr && makeAbout_) about_ = makeAbout_();
    if (about_ == nullptr) return;
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Tmainform::LiveCurves1Click() {
    if (curves_ == nullptr) {
        curves_ = new CurveForm(session_, ctx_.registerImage, dialogs_, this);
        curves_->SetSessionDescription([this] { return DescribeSession(CurrentSessionFacts(session_), true); });
        connect(this, &Tmainform::RunTargetSent, curves_, &CurveForm::SetRunTarget);
        connect(this, &Tmainform::StopCommandSent, curves_, &CurveForm::StopCommandSent);
    }
    curves_->show();
    curves_->raise();
    curves_->activateWindow();
}

// The assistant works through this window's own paths: the PID page's read and write, the motor
// page's read, and the run and stop commands as their buttons send them.
void Tmainform::TuningAssistant1Click() {
    if (tuning_ == nullptr) {
        TuningAssistant::Commands commands;
        commands.readGains = [this] { RunHandler(&Tmainform::Button13Clickk); };
        commands.readLimits = [this] { RunHandler(&Tmainform::Button9Click); };
        commands.writeGains = [this](const veltro9::tuning::Gains& gains) {
            const struct {
                QLineEdit* field;
                double value;
            } fields[] = {{ui_->Edit29, gains.kp}, {ui_->Edit30, gains.ki}, {ui_->Edit21, gains.kd}};
            for (const auto& f : fields) f.field->setText(QString::number(f.value, 'f', 3));
            RunHandler(&Tmainform::Button14Click);
        };
        commands.writeGainPairs = [this](const TuningAssistant::GainPairs& pairs) {
            for (size_t i = 0; i < pairs.size(); ++i)
                ctx_.registerImage.SetPair(uint16_t(veltro9::blocks::kPid.start + 2 * i), pairs[i]);
            RunGuarded(dialogs_, [this] { WriteBlockAsStored(veltro9::blocks::kPid); });
        };
        commands.run = [this](qint32 rpm) {
            ui_->Edit3->setText(QString::number(rpm));
            // Its steps look after the driver's link-loss stop themselves.
            RunHandler(&Tmainform::StartMotorNow);
        };
        commands.stop = [this] { RunHandler(&Tmainform::Button4Click); };
        // One register alone (the link guard's R80): its acknowledgement is the assistant's to say.
        commands.readWord = [this](uint16_t address) {
            ctx_.communication.SendReadIfFree(address, 1, veltro9::COMMUNICATION::RequestKind::Operator, nullptr);
        };
        commands.writeWord = [this](uint16_t address, uint16_t value) {
            ctx_.registerImage.Set(address, value);
            ctx_.communication.SendWriteRegisterIfFree(address, nullptr);
        };
        commands.beginJournal = [this](std::vector<veltro9::RegisterRun> runs) {
            BeginOperationJournal("tuning", std::move(runs));
        };
        commands.endJournal = [this] { EndOperationJournal(); };
        tuning_ = new TuningAssistant(session_, ctx_.registerImage, dialogs_, std::move(commands), this);
        connect(this, &Tmainform::RunTargetSent, tuning_, &TuningAssistant::RunCommandSent);
    }
    tuning_->show();
    tuning_->raise();
    tuning_->activateWindow();
}
