#pragma once
// "调试助手": step tests of the speed loop from the window. A step runs the motor to a target with
// the run command, samples the speed as fast as the line carries (speed and fault code, with the
// current every few readings), stops it and measures the response; successive runs are drawn over
// each other with their gains. A response the current limit set is said so and judges no gains.
// Gains are judged and tuned on a small step around the operating speed the operator chooses, with
// R51/R52 at their fastest for the step alone (journaled and put back exactly); the large step at
// the driver's own ramps stays the operator's own look at what the machine does, and suggests
// nothing, its response being the ramp's. From the last small step it suggests gains for a chosen
// style, writes them with the PID page's own write ("应用") and puts back the gains it first read
// ("还原"). Whatever ends a run early (a fault, a time-out, an oscillation, the window or the port
// closing) sends the stop command and says so.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "device/register_image.h"
#include "modbus/line_queue.h"
#include "safety/change_journal.h"
#include "tuning/gain_suggestion.h"
#include "tuning/step_engine.h"
#include "tuning/step_figures.h"
#include "tuning/tuning_session.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class Dialogs;
class MasterSession;

class TuningAssistant : public QWidget {
    Q_OBJECT
public:
    // The main window's own paths: the PID page's read and write, the motor page's read (the
    // speed limits and ramps), the run and stop commands of the motor control page. The gains'
    // registers as first read go back by the page's write window as they are, which the page's
    // three decimals could not always carry.
    using GainPairs = std::array<uint32_t, 3>;
    struct Commands {
        std::function<void()> readGains;
        std::function<void()> readLimits;
        std::function<void(const veltro9::tuning::Gains&)> writeGains;
        std::function<void(const GainPairs&)> writeGainPairs;
        std::function<void(qint32 rpm)> run;
        std::function<void()> stop;
        std::function<void(uint16_t address)> readWord;
        std::function<void(uint16_t address, uint16_t value)> writeWord;
        // The driver's own words, into the change journal before the work changes them; and the
        // journal's end once they are back.
        std::function<void(std::vector<veltro9::RegisterRun>)> beginJournal;
        std::function<void()> endJournal;
    };

    // One step as measured: the step engine's run record, and which of the two tests it was.
    struct Run : veltro9::tuning::StepRun {
        bool smallStep = false;  // around the operating speed with fast ramps: it judges the gains
    };

    TuningAssistant(MasterSession& session, const veltro9::RegisterImage& image, Dialogs& dialogs, Commands commands,
                    QWidget* parent = nullptr);
    ~TuningAssistant() override;

    const std::vector<Run>& Runs() const { return runs_; }
    // The gains of the first read in this window's life: what "还原" writes back.
    std::optional<veltro9::tuning::Gains> FirstGains() const;
    // Suggested from the last run for the chosen style; nothing before a run or when no model fits.
    std::optional<veltro9::tuning::Gains> Suggested() const { return suggested_; }
    // An automatic tuning is under way.
    bool AutoTuning() const { return autoTuning_.has_value(); }
    // A step, an "应用", a "还原" or an automatic tuning is under way.
    bool Working() const { return !line_.Empty(); }
    // What the window says under its buttons: the last thing done or refused.
    QString StatusText() const;

    // The run command went out (from the main window's path, whoever asked).
    void RunCommandSent(qint32 target);
    // The port is about to close: a motor this window started is stopped first, and that is said.
    void StopBeforePortCloses();

    // The exports once a path is chosen; false (after a message) when the file could not be written.
    bool SaveCsv(const QString& path);
    bool SaveJson(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What a step, "应用" or "还原" is made of, done one after another in the line queue: a request
    // (sent when the master is free, over when it is free again), a check between them, or a step
    // (a hold that the step's own pacing ends).
    using Op = veltro9::LineQueue::Op;

    void BuildControls();
    void BuildChart();
    void ShowTexts();
    void ShowRuns();
    void ShowSuggestion();
    void ShowPlant(std::optional<size_t> base);
    std::optional<double> LawLimitOfDriver() const;
    double CurrentLimitOfDriver() const;
    void Redraw();
    double ShownSeconds(bool small, double longest) const;

    void StartStep();
    void StartSmallStep();
    void BeginWithTheDriversGains(bool smallSteps, std::function<void()> onceRead);
    void Apply();
    void Restore();
    void QueueStep();
    void QueueWriteAndReadBack(std::function<void()> write, std::function<bool()> confirm);
    void QueueWriteAndConfirm(const veltro9::tuning::Gains& gains);
    void QueueConfirm(const veltro9::tuning::Gains& gains);
    std::function<bool()> ConfirmGains(const veltro9::tuning::Gains& gains);
    void AutoTune();
    void PlanAfterAutoStep(bool stillTurning);
    void QueueEndOfAutoTuning(bool stopped);
    void LeaveAutoTuningGains();
    void QueueRestoreAndConfirm(const GainPairs& pairs);
    std::vector<Op> PreparationOps();
    std::vector<Op> LinkGuardOps();
    bool PutBackTestSettings();
    // Words the work set for its length (R51/R52, R80), as the driver held them before.
    struct PutBack {
        uint16_t address = 0;
        std::vector<uint16_t> own;
        int* tries = nullptr;  // looks so far
        bool writeFirst = false;  // each look writes them before it reads them back
        std::function<void()> back;  // read back as they were
        std::function<void()> lost;  // still others after the last look
        std::function<std::function<QString()>(const std::vector<uint16_t>& back)> differs;  // a write not taken, said; none: silent
    };
    bool QueuePutBack(PutBack words);
    void QueueOwnWords(const PutBack& words);
    Op AcknowledgementsHeard();
    PutBack RampsPutBack();
    PutBack LinkGuardPutBack();
    std::deque<std::function<void()>> RampWrites(uint16_t acceleration, uint16_t deceleration);
    void SendInTurn(std::deque<std::function<void()>> sends);
    std::deque<std::function<void()>> StopSends(std::function<void()> afterStop);
    veltro9::tuning::StepPlan PlanOfStep() const;
    double StepStartRpm() const;
    bool CheckLineCarriesASample();
    bool CheckDriverState();
    bool CheckTargets();
    bool ConfirmFirstTurn();
    void ShowSmallStepSize();

    void Begin(std::vector<Op> ops, bool smallSteps = false);
    void Pump();
    void PumpOnce();
    void PumpSoon();
    void PumpIfWorking();
    void LookAgainLater();
    bool MasterFree() const;
    bool PortOpen() const;
    bool RefuseUnlessPortOpen();
    void FinishOp();
    // A text made again in the window's language each time it is shown: what the window said
    // stays said when the language changes.
    using Wording = std::function<QString()>;
    void Abort(const Wording& why);
    void SendStop();
    void Say(const Wording& text, bool warn);
    // Said after what the status says already (what the work said, then what was put back).
    void SayToo(const Wording& text, bool warn);
    void SayNothing();
    void Warn(const Wording& text);  // said in red and shown in a message box

    Op StepOp();
    void BeginStep();
    void PumpStep();
    bool SendSampleRead(bool withCurrent);
    void TakeSample(quint32 start);
    void Follow(veltro9::tuning::StepEngine::Order order);
    void SendWhenFree(std::function<void()> send);
    void Swinging();
    void EndCapture();
    void FinishRun();
    void RecordRun();
    void EndStepOp();
    bool QueueHalvedStep();
    bool QueueWiderStep();
    void QueueResizedStep(double from, const Wording& why);
    double Now() const;
    veltro9::tuning::Gains GainsInImage() const;
    GainPairs PairsInImage() const;
    QString GainsText(const veltro9::tuning::Gains& gains) const;
    QString FigureText(const std::optional<veltro9::tuning::Figure>& figure, double scale, int decimals,
                       const QString& unit) const;
    bool Export(const QString& path, const QByteArray& bytes);  // false: refused, and said so
    void AskAndSaveCsv();
    void AskAndSaveJson();

    MasterSession& session_;
    const veltro9::RegisterImage& image_;
    Dialogs& dialogs_;
    Commands commands_;
    QElapsedTimer clock_;
    QTimer pumpTimer_;  // looks at the line again while the work waits for anything but its own reply

    veltro9::LineQueue line_{[this] { return MasterFree(); }};
    bool confirmed_ = false;      // the operator agreed to the motor turning, once in the window's life
    bool motorMayTurn_ = false;   // a run command of this window went out and no stop since
    bool stopWaiting_ = false;    // a stop command waits for the line
    Wording stopReason_;          // said once the stop has gone out
    std::optional<GainPairs> firstPairs_;
    // The driver's own R80 while the link guard holds it at 1 s for the work: put back at its end.
    std::optional<uint16_t> linkOwn_;
    int linkPutBackTries_ = 0;
    // The work's steps are the small ones with fast ramps (a small step, "应用", an automatic tuning).
    bool smallSteps_ = false;
    // The driver's own R51/R52 while the work may set them fastest, put back and read back at its
    // end; whether the fast ones went out (the put-back is said only then).
    std::optional<std::pair<uint16_t, uint16_t>> rampsOwn_;
    bool rampsWritten_ = false;
    int rampPutBackTries_ = 0;
    bool keepJournal_ = false;  // a word could not be put back: the journal stays for recovery
    std::optional<veltro9::tuning::Gains> suggested_;
    std::optional<veltro9::tuning::PlantModel> plant_;
    std::optional<veltro9::tuning::Advice> advice_;  // the plant identified from the last small step, SIMC's gains
    std::vector<Run> runs_;
    std::optional<veltro9::tuning::TuningSession> autoTuning_;
    std::optional<veltro9::tuning::TuningSession::Next> autoNext_;  // the rules' word on its last step
    size_t autoFirstRun_ = 0;    // the automatic tuning's first run in the list
    GainPairs autoBeforePairs_{};  // the driver's gains as the automatic tuning found them
    double autoSeconds_ = 0;     // an automatic tuning's steps are captured at least this long
    // The small step's start once the current limit set a step around this operating speed (the
    // steps after it half as large), or its figures were too noisy to tell the style in an automatic
    // tuning (twice as large): until the operating speed changes.
    std::optional<double> resizedFrom_;

    // The step under way.
    Run current_;
    bool runRecorded_ = false;   // measured and listed (a swinging step is, before its stop)
    std::optional<veltro9::tuning::StepEngine> engine_;
    bool stopOrdered_ = false;   // the engine ordered the stop; readings wait until it is out
    double runSentAt_ = -1;      // the clock when the run command went out, -1 before
    double askedAt_ = -1;        // the clock when the outstanding speed read left, -1 for none
    bool askedCurrent_ = false;  // that read brings the current (R8) before the speed
    qint32 sentTarget_ = 0;
    std::function<void()> dueCommand_;  // a run or stop of the step, sent before the next read
    Wording status_;
    bool statusWarns_ = false;

    QGroupBox* smallGroup_ = nullptr;
    QGroupBox* largeGroup_ = nullptr;
    QLabel* operatingLabel_ = nullptr;
    QSpinBox* operatingBox_ = nullptr;
    QLabel* smallSizeLabel_ = nullptr;
    QPushButton* smallStepButton_ = nullptr;
    QSpinBox* targetBox_ = nullptr;
    QCheckBox* fromCheck_ = nullptr;
    QSpinBox* fromBox_ = nullptr;
    QDoubleSpinBox* secondsBox_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QLabel* secondsLabel_ = nullptr;
    QPushButton* stepButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTableWidget* runTable_ = nullptr;
    QPushButton* csvButton_ = nullptr;
    QPushButton* jsonButton_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    QComboBox* styleBox_ = nullptr;
    QLabel* suggestionLabel_ = nullptr;
    QLabel* plantLabel_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QPushButton* autoTuneButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* speedAxis_ = nullptr;
};
