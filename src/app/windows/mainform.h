#pragma once
// The main window: every control of its form is named like the control (Edit6, ComboBox3,
// Label47, ...) and kept private in `ui_`; every control event is wired to the handler of the
// same name, and every handler runs inside RunGuarded so that no exception reaches the event loop.

#include <QButtonGroup>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app_context.h"
#include "backup/backup_file.h"
#include "device/response.h"
#include "device/encodings.h"
#include "device/register_display.h"
#include "device/register_map.h"
#include "language.h"
#include "session/master_session.h"
#include "modbus/address_probe.h"
#include "modbus/line_queue.h"
#include "messages.h"
#include "windows/page_binding.h"
#include "session/port_controller.h"
#include "safety/change_journal.h"

class CurveForm;
class Dialogs;
class QLabel;
class QLineEdit;
class PageLabelFit;
class TForm2;
class TrafficLogWindow;
class TuningAssistant;
namespace Ui {
class Tmainform;
}

class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    Tmainform(AppContext& context, Dialogs& dialogs, QWidget* parent = nullptr);
    ~Tmainform() override;

    Dialogs& dialogs() { return dialogs_; }
    AppContext& context() { return ctx_; }
    // N3Click shows this window; main creates it next to the main window.
    void AttachAboutForm(TForm2* about) { about_ = about; }
    // Made the first time it is asked for: nobody pays for it at start.
    void AttachAboutForm(std::function<TForm2*()> make) { makeAbout_ = std::move(make); }

    // RadioGroup2 "停止方式": the checked item 0..2, or -1 when none is checked.
    int RadioGroup2ItemIndex() const;
    void SetRadioGroup2ItemIndex(int index);

    QTimer* Timer1 = nullptr;  // the 10 ms tick (the session's), started when the window is first shown
    QButtonGroup* RadioGroup2Items = nullptr;

    // Event handlers, one per control event. Virtual so that tests can watch the wiring.
    virtual void FormShow();
    virtual void FormDestroy();
    virtual void Timer1Timer();
    // Link settings
    virtual void Button5Click();
    virtual void Edit52Exit();
    virtual void ComboBox1Change();
    virtual void ComboBox2Change();
    virtual void ComboBox5Change();
    virtual void ComboBox1DropDown();
    // Reads, page entry and the pole-pair field
    virtual void Button7Click();
    virtual void Button8Click();
    virtual void Button9Click();
    virtual void Button11Click();
    virtual void Button13Clickk();
    virtual void Button2Click();
    virtual void Button6Click();
    virtual void TabSheet2Show();
    virtual void TabSheet3Show();
    virtual void TabSheet4Show();
    virtual void TabSheet5Show();
    virtual void Edit17Change();
    // Parameter writes
    virtual void Button10Click();
    virtual void Button12Click();
    virtual void Button14Click();
    virtual void Button3Click();
    virtual void Button15Click();
    // Motor commands
    virtual void Button1Click();
    virtual void Button4Click();
    virtual void Button16Click();
    virtual void Button17Click();
    // Menu
    virtual void N4Click();
    virtual void N5Click();
    virtual void N7Click();  // "写入全部参数": the four pages to the driver and read back
    virtual void N3Click();
    virtual void English1Click();
    virtual void N6Click();
    virtual void LiveCurves1Click();  // "实时曲线"
    virtual void TuningAssistant1Click();  // "调试助手"
    TuningAssistant* Tuning() const { return tuning_; }  // nullptr until first opened

    CurveForm* Curves() const { return curves_; }  // nullptr until first opened
    // The master's session, which the curve and traffic-log windows share with this one.
    MasterSession& Session() { return session_; }
    void ReadLiveStatusForCurves() { session_.ReadLiveStatusForCurves(); }
    // An operator's request that found a background read outstanding waits to be sent when it ends.
    bool OperatorRequestWaiting() const { return session_.OperatorRequestWaiting(); }
    virtual void TrafficLogItemClick();

    // "停  止" with the chosen stop mode, from the button or the stop key: never dropped.
    void SendStop();
    // The motor turns, as far as the window knows: a run command went out since the last stop,
    // or the live status last read shows a speed.
    bool MotorMayTurn() const;
    // Before the program ends on a signal: a turning motor is stopped, without a question, and
    // its acknowledgement awaited (at most its time-out).
    void StopMotorBeforeExit();

    using Handler = void (Tmainform::*)();
    void RunHandler(Handler handler);

    // What the session hands over, reachable for tests: take the reply being handed over
    // (MasterSession::Reply), and show one register that was just stored.
    void ProcessResponse();
    void DecodeRegister(uint32_t address);

    // The backup commands' work once a file is chosen: 0 when done. A load of a path that is no
    // backup file returns 1 and changes nothing; a save that cannot finish throws.
    int LoadBackupFile(const QString& fileName);
    int SaveBackupFile(const QString& fileName);
    // A block whose page shows values loaded from a file and not written since: entering its
    // page does not read it, and its tab is marked, until it is written or read by its button.
    bool HoldsFileValues(veltro9::RegisterBlock block) const;
    bool WritingAll() const { return writeAll_.has_value(); }

    // The traffic log (always recording) and its window, made when the menu item first asks.
    TrafficLog& Traffic() { return session_.Traffic(); }
    TrafficLogWindow* TrafficWindow() const { return trafficWindow_; }
    // The watch for a pulled adapter; tests script what it finds.
    PortWatch& AdapterWatch() { return port_->AdapterWatch(); }
    // The ports are still being looked for at start: the port field is filled when they are found.
    bool LookingForPorts() const { return port_->LookingForPorts(); }

signals:
    // A start command with this target (R33–R34) went out.
    void RunTargetSent(qint32 target);
    void StopCommandSent();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetUpWindow();
    void SetUpStartValues();
    void SetUpMenu();
    void WireEvents();
    void RunPageEntry(int index);

    // Serial port: the controller, told what the window does around an open and a close
    void MakePortController();
    void ReadActivePageAfterOpen();
    // Requests and their echo
    bool RequestMayLeave(veltro9::COMMUNICATION::Gate gate, std::function<void()> sendLater);
    void SendWaitingRequest();
    void ReadBlockFromButton(veltro9::RegisterBlock block);
    void ReadBlockOnPageEntry(veltro9::RegisterBlock block);
    void ShowSent(const std::vector<uint8_t>& frame);  // nothing sent leaves Edit1 as it is
    static void ShowHex(QLineEdit* field, const uint8_t* bytes, size_t length);
    // What the session hands to this window
    void WireSession();
    void ReportTimeout(bool automatic);
    void AnnounceWriteAcknowledged();
    // The pages bound to the register map, told how the window keeps a label's wording
    void MakePageBinding();
    // Parameter writes and motor commands
    void WriteParameterBlock(veltro9::RegisterBlock block);
    // The block as the register image holds it, through the same write window.
    void WriteBlockAsStored(veltro9::RegisterBlock block);
    void SendMotorCommand(uint16_t start, uint16_t count, const std::function<void()>& storeCommand);
    void StartMotorNow();  // "启  动" past the question about the link-loss stop
    void AwaitWaitingRequest();
    void OfferJournalLeftBehind();
    void OfferToPutBack(veltro9::ChangeJournal& found, const veltro9::JournalEntry& entry);
    std::string PutBackJournal(const veltro9::JournalEntry& entry);
    void StopAndWaitForAcknowledgement();
    // The driver's link-loss stop before the first start of a connection, and kept alive after it.
    bool LinkGuardSettled();
    void ReadLinkGuardThenStart();
    void SetLinkGuardThenStart();
    void LinkGuardReplied(veltro9::ReplyKind kind, uint32_t start);
    void LinkGuardConnectionOpened();
    void PutBackLinkGuard();
    void KeepLinkAlive();
    // False when the operator cancels closing a window whose motor turns.
    bool MayCloseWithMotor();
    // Language: every text in the installed language, and the texts set at run time kept along
    void SwitchLanguage(Language language);
    void Retranslate();
    void ShowWording(QLabel* label, const char* context, const char* source);
    void ShowLanguageInMenu();
    // Messages
    QString Text(Msg id) const;
    void Warn(Msg id);
    void ReportBackupResult(int result, Msg failed, Msg succeeded);
    void SaveBackupAskingForTheFile();
    std::vector<veltro9::RegisterBlock> UnreadBackupPages() const;
    void ReadPagesThenSave(std::vector<veltro9::RegisterBlock> pages);
    void ReadNextPageBeforeSave();
    // Backup loads and the pages they fill
    QString LoadRefusal(const veltro9::BackupFileCheck& check) const;
    void LoadPagesFrom(const veltro9::IniFile& ini);
    void SetHoldsFileValues(veltro9::RegisterBlock block, bool held);
    void ShowFileMarks();
    void ReadPageOnEntry(veltro9::RegisterBlock block);
    // "写入全部参数": one step at a time in the write-all's line queue, each sent when the master
    // is free, moved on by its reply
    struct WriteAllStep {
        bool write;
        veltro9::RegisterBlock block;
        bool before = false;  // a read of the driver's own words, for the journal: shown nowhere
    };
    struct WriteAllRun {
        std::vector<WriteAllStep> steps;  // as planned once the link is decided
        WriteAllStep out{false, {}};      // the step sent last
        veltro9::RegisterImage wanted;
        std::vector<veltro9::RegisterBlock> written;
        // The driver's own link is read first; the file's replaces it only when the operator agrees,
        // and a new address only once the probe found nothing there.
        bool linkDecided = false;
        QString linkChanges;  // the agreed changes, "地址 1 → 7，波特率 9600 → 19200"
        std::optional<veltro9::AddressProbe> probe;
        uint8_t ownAddress = 0;
        uint8_t probeAddress = 0;
        uint64_t probeLogMark = 0;  // the traffic log's count before the probe's try
        std::vector<uint16_t> identityBeforeProbe;  // the device information the probe's reply overwrites
        bool journaled = false;  // the driver's own words are in the journal
    };
    void ReplyHandled(veltro9::ReplyKind kind, uint32_t start);
    void AdvanceWriteAll();
    void QueueWriteAllStep(const WriteAllStep& step);
    bool SendWriteAllStep(const WriteAllStep& step);
    bool WriteAllAwaits() const;
    void WriteAllReplied(veltro9::ReplyKind kind, uint32_t start);
    void StopWriteAll(Msg reason);
    void StopWriteAll(const QString& reason);
    void DecideLink();
    void PlanWriteAllSteps();
    bool SendAddressProbe();
    void AddressProbeTried(bool bytesCame);
    bool DiscardedSince(uint64_t logMark);
    void FinishWriteAll();
    bool LineMovedBy(const veltro9::RegisterImage& wanted) const;
    bool AwaitsReadOfOwnWords() const;
    void JournalWriteAll();
    void EndWriteAllJournal(const WriteAllRun& run);
    void BeginOperationJournal(const char* operation, std::vector<veltro9::RegisterRun> runs);
    void EndOperationJournal();

    // The controls, made by the form file; reached from outside by their names (findChild).
    std::unique_ptr<Ui::Tmainform> ui_;
    AppContext& ctx_;
    Dialogs& dialogs_;
    MasterSession session_{ctx_};
    std::unique_ptr<PageBinding> page_;  // the pages' fields and the registers they show and send
    TForm2* about_ = nullptr;
    std::function<TForm2*()> makeAbout_;
    // The pages a backup save waits for, read one after the other before the file is asked for.
    std::vector<veltro9::RegisterBlock> pagesBeforeSave_;
    LanguageSwitch language_;
    // The language the window's own texts are in now: the form is drawn in Chinese.
    Language textsIn_ = Language::Chinese;
    // The "language" value paraset.ini held at start: written back unchanged unless the operator
    // chose a language, so a value another copy understands survives a run of this one.
    int32_t storedLanguage_ = 0;
    bool languageChosen_ = false;
    struct Wording {
        const char* context;
        const char* source;
    };
    QHash<QLabel*, Wording> wordings_;
    PageLabelFit* labelFit_ = nullptr;  // the labels of each page fitted when it is first shown  // labels showing a fixed wording, retranslated with the window
    CurveForm* curves_ = nullptr;
    TuningAssistant* tuning_ = nullptr;
    TrafficLogWindow* trafficWindow_ = nullptr;
    std::unique_ptr<PortController> port_;  // the port, its network ports and the watch for a pulled adapter
    std::vector<veltro9::RegisterBlock> fromFile_;  // blocks holding a file's values, not yet written
    std::optional<WriteAllRun> writeAll_;
    veltro9::LineQueue writeAllLine_{[] { return true; }};  // each step's own send asks the gate
    bool shown_ = false;
    bool destroyed_ = false;
    bool runCommandSent_ = false;  // since the last stop
    bool motorDecided_ = false;    // what becomes of a turning motor at the close is settled
    struct LinkGuard {
        bool known = false;  // R80 read in this connection
        bool asked = false;  // the first start of this connection is past the question
        std::optional<uint16_t> putBack;  // the driver's own R80 while the window set its own
    };
    LinkGuard linkGuard_;
    bool startAfterGuard_ = false;  // a start waits for the read of R80
    int32_t linkGuardNeverAsk_ = 0;  // kept in paraset.ini
    veltro9::ChangeJournal journal_{veltro9::JournalBeside(veltro9::ParasetReadPath(ctx_.paraset))};
    QTimer* keepAlive_ = nullptr;
};
