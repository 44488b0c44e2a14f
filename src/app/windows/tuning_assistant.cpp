#include "windows/tuning_assistant.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "widgets/chart_setup.h"
#include "device/register_map.h"
#include "dialogs.h"
#include "export_file.h"
#include "file_reasons.h"
#include "session/master_session.h"
#include "messages.h"
#include "link/line_codes.h"
#include "tuning/step_line.h"

namespace tuning = veltro9::tuning;
using tuning::Gains;
using Line = veltro9::LineQueue;

namespace {

constexpr size_t kReadRequestBytes = 8, kRunWriteRequestBytes = 9 + 2 * 2;
// What frees the line mostly says so (a reply handled, a tick counted, a time-out); this is the
// fallback while the work waits for anything other than its own read's reply.
constexpr int kLookAgainMs = MasterSession::kTickMs;
constexpr double kPortCloseWaitSeconds = 1.5;    // a read outstanding, then the stop's answer
constexpr int kLargestRpm = 100000;
constexpr uint16_t kLinkGuardSeconds = 1;        // R80 while the window works: a dead window stops the motor
constexpr int kRowsInView = 5;
constexpr double kLongestShownLagSeconds = 3600.0;  // a plant's time constant beyond this: an integrator
constexpr double kShownSettlingTimes = 4.0, kLeastShownSeconds = 0.2;  // a small step's chart
constexpr int kPutBackTries = 3;           // a word the driver does not take back is written again

struct StyleChoice {
    tuning::Style style;
    const char* text;
};
constexpr StyleChoice kStyleChoices[] = {
    {tuning::Style::Smooth, QT_TRANSLATE_NOOP("TuningAssistant", "平稳")},
    {tuning::Style::Standard, QT_TRANSLATE_NOOP("TuningAssistant", "标准")},
    {tuning::Style::Fast, QT_TRANSLATE_NOOP("TuningAssistant", "快速")},
};
constexpr int kStandardStyle = 1;

// The run list's columns.
constexpr const char* kColumns[] = {
    QT_TRANSLATE_NOOP("TuningAssistant", "阶跃"),        QT_TRANSLATE_NOOP("TuningAssistant", "增益"),        QT_TRANSLATE_NOOP("TuningAssistant", "上升时间"),
    QT_TRANSLATE_NOOP("TuningAssistant", "超调"),        QT_TRANSLATE_NOOP("TuningAssistant", "调节时间"),
    QT_TRANSLATE_NOOP("TuningAssistant", "稳态误差"),
};

// Distinct colours for successive runs; the prediction is drawn dashed in its run's colour.
const QColor kRunColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                              QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b)};

double WireSeconds(const veltro9::USART& line, size_t bytes) {
    const auto baud = veltro9::BaudRateForCode(line.BaudCode);
    const auto format = veltro9::LineFormatForMode(int32_t(line.LineMode()));
    if (!baud || !format) return 0.0;  // a gateway or the adapter's own rate: not known here
    return double(bytes) * veltro9::BitsPerCharacter(*format) / double(*baud);
}

int32_t SignedPair(const veltro9::RegisterImage& image, uint16_t high) { return int32_t(image.Pair(high)); }

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString InProgress() { return TuningAssistant::tr("正在进行……"); }

// The speed readings a second the line carries, 0 when it is not known here (a gateway).
double LineReadings(const veltro9::USART& line) {
    const auto baud = veltro9::BaudRateForCode(line.BaudCode);
    const auto format = veltro9::LineFormatForMode(int32_t(line.LineMode()));
    if (!baud || !format) return 0.0;
    return tuning::LineReadingsPerSecond(int(*baud), veltro9::BitsPerCharacter(*format));
}

// The current limit set the response: its figures are the limit's, and no gains come from them.
bool LimitSet(const tuning::StepFigures& figures) { return figures.currentLimit && figures.currentLimit->setsResponse; }

// Beside a step's name, how the current limit weighed on it as the tuning's rules judged it.
QString LimitSuffix(const tuning::StepFigures& figures) {
    if (!figures.currentLimit) return QString();
    const tuning::CurrentLimitFigure& limit = *figures.currentLimit;
    if (limit.setsResponse) return TuningAssistant::tr("（电流限幅）");
    if (limit.reachedButGainsShaped) return TuningAssistant::tr("（达到电流限幅，之后由增益决定）");
    if (limit.setButAdviceCalm) return TuningAssistant::tr("（电流限幅，建议的增益平稳）");
    return QString();
}

// What the tuning's rules made of a step that reached the current limit, said after its figures.
QString LimitJudgedText(const tuning::CurrentLimitFigure& limit) {
    const QString share = Fixed(limit.shareAtLimit * 100, 0), amps = Fixed(limit.limitAmps, 2);
    if (limit.reachedButGainsShaped)
        return TuningAssistant::tr("到 90 % 为止 %1 % 的电流读数处于限幅 %2 A，但按该限幅识别的电机表明之后的响应由增益决定：这些指标算作增益的。")
            .arg(share, amps);
    if (limit.setButAdviceCalm)
        return TuningAssistant::tr("到 90 % 为止 %1 % 的电流读数处于限幅 %2 A：指标由限幅决定；这组增益是按该限幅识别的电机的建议，在这次阶跃上平稳并已稳定。")
            .arg(share, amps);
    return QString();
}

}  // namespace

TuningAssistant::TuningAssistant(MasterSession& session, const veltro9::RegisterImage& image, Dialogs& dialogs,
                                 Commands commands, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), image_(image), dialogs_(dialogs), commands_(std::move(commands)) {
    setObjectName(QStringLiteral("TuningAssistant"));
    clock_.start();
    pumpTimer_.setParent(this);
    pumpTimer_.setObjectName(QStringLiteral("PumpTimer"));
    pumpTimer_.setInterval(kLookAgainMs);
    connect(&pumpTimer_, &QTimer::timeout, this, &TuningAssistant::Pump);
    // The next read leaves as soon as the reply is handled, before anything is drawn.
    connect(&session_, &MasterSession::ReplyHandled, this, &TuningAssistant::PumpIfWorking);
    connect(&session_, &MasterSession::TicksCounted, this, &TuningAssistant::PumpIfWorking);
    connect(&session_, &MasterSession::ReadReplyStored, this, [this](quint32 start, quint32) { TakeSample(start); });
    connect(&session_, &MasterSession::TimedOut, this, [this](bool) {
        if (Working()) Abort([] { return tr("驱动器未在规定时间内应答。"); });
    });
    BuildControls();
    BuildChart();
    ShowTexts();
    resize(980, 820);
}

TuningAssistant::~TuningAssistant() { session_.SetTuningReading(false); }

// --- The window ----------------------------------------------------------------------------------

void TuningAssistant::BuildControls() {
    operatingLabel_ = new QLabel(this);
    operatingLabel_->setObjectName(QStringLiteral("OperatingLabel"));
    operatingBox_ = new QSpinBox(this);
    operatingBox_->setObjectName(QStringLiteral("OperatingBox"));
    operatingBox_->setRange(-kLargestRpm, kLargestRpm);
    operatingBox_->setValue(1000);
    connect(operatingBox_, &QSpinBox::valueChanged, this, [this] {
        resizedFrom_.reset();
        ShowSmallStepSize();
    });
    smallSizeLabel_ = new QLabel(this);
    smallSizeLabel_->setObjectName(QStringLiteral("SmallSizeLabel"));
    smallStepButton_ = new QPushButton(this);
    smallStepButton_->setObjectName(QStringLiteral("SmallStepButton"));
    connect(smallStepButton_, &QPushButton::clicked, this, &TuningAssistant::StartSmallStep);
    targetLabel_ = new QLabel(this);
    targetLabel_->setObjectName(QStringLiteral("TargetLabel"));
    targetBox_ = new QSpinBox(this);
    targetBox_->setObjectName(QStringLiteral("TargetBox"));
    targetBox_->setRange(-kLargestRpm, kLargestRpm);
    targetBox_->setValue(1000);
    fromCheck_ = new QCheckBox(this);
    fromCheck_->setObjectName(QStringLiteral("FromCheck"));
    fromBox_ = new QSpinBox(this);
    fromBox_->setObjectName(QStringLiteral("FromBox"));
    fromBox_->setRange(-kLargestRpm, kLargestRpm);
    fromBox_->setValue(500);
    fromBox_->setEnabled(false);
    connect(fromCheck_, &QCheckBox::toggled, fromBox_, &QWidget::setEnabled);
    secondsLabel_ = new QLabel(this);
    secondsLabel_->setObjectName(QStringLiteral("SecondsLabel"));
    secondsBox_ = new QDoubleSpinBox(this);
    secondsBox_->setObjectName(QStringLiteral("SecondsBox"));
    secondsBox_->setRange(0.0, tuning::kLongestCaptureSeconds);
    secondsBox_->setDecimals(1);
    secondsBox_->setSingleStep(0.5);
    stepButton_ = new QPushButton(this);
    stepButton_->setObjectName(QStringLiteral("StepButton"));
    connect(stepButton_, &QPushButton::clicked, this, &TuningAssistant::StartStep);
    stopButton_ = new QPushButton(this);
    stopButton_->setObjectName(QStringLiteral("StopButton"));
    connect(stopButton_, &QPushButton::clicked, this, [this] {
        if (Working() || motorMayTurn_) Abort([] { return tr("已由操作员停止。"); });
    });
    // The two tests, each in its frame: the small one that judges gains, the large one that shows
    // the operator the machine; the capture time and the stop serve both.
    smallGroup_ = new QGroupBox(this);
    smallGroup_->setObjectName(QStringLiteral("SmallStepGroup"));
    auto* smallRow = new QHBoxLayout(smallGroup_);
    for (QWidget* w : std::initializer_list<QWidget*>{operatingLabel_, operatingBox_, smallSizeLabel_}) smallRow->addWidget(w);
    smallRow->addStretch();
    smallRow->addWidget(smallStepButton_);
    largeGroup_ = new QGroupBox(this);
    largeGroup_->setObjectName(QStringLiteral("LargeStepGroup"));
    auto* largeRow = new QHBoxLayout(largeGroup_);
    for (QWidget* w : std::initializer_list<QWidget*>{targetLabel_, targetBox_, fromCheck_, fromBox_}) largeRow->addWidget(w);
    largeRow->addStretch();
    largeRow->addWidget(stepButton_);
    auto* tests = new QVBoxLayout;
    tests->addWidget(smallGroup_);
    tests->addWidget(largeGroup_);
    auto* both = new QGridLayout;
    both->setRowStretch(0, 1);
    both->addWidget(secondsLabel_, 1, 0);
    both->addWidget(secondsBox_, 1, 1);
    both->addWidget(stopButton_, 2, 0, 1, 2);
    auto* stepRow = new QHBoxLayout;
    stepRow->addLayout(tests, 1);
    stepRow->addLayout(both);

    chartView_ = new QChartView(this);
    chartView_->setObjectName(QStringLiteral("ChartView"));
    chartView_->setMinimumSize(560, 300);

    runTable_ = new QTableWidget(0, int(std::size(kColumns)), this);
    runTable_->setObjectName(QStringLiteral("RunTable"));
    runTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    runTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    runTable_->horizontalHeader()->setStretchLastSection(true);
    runTable_->horizontalHeader()->setSectionResizeMode(int(std::size(kColumns)) - 1, QHeaderView::Stretch);
    // A tuning's rows in view: the operator's own, a small step, "应用" and an automatic tuning's.
    runTable_->setMinimumHeight(runTable_->horizontalHeader()->sizeHint().height() +
                                kRowsInView * runTable_->verticalHeader()->defaultSectionSize() + 2 * runTable_->frameWidth());
    csvButton_ = new QPushButton(this);
    csvButton_->setObjectName(QStringLiteral("CsvButton"));
    connect(csvButton_, &QPushButton::clicked, this, &TuningAssistant::AskAndSaveCsv);
    jsonButton_ = new QPushButton(this);
    jsonButton_->setObjectName(QStringLiteral("JsonButton"));
    connect(jsonButton_, &QPushButton::clicked, this, &TuningAssistant::AskAndSaveJson);

    styleLabel_ = new QLabel(this);
    styleLabel_->setObjectName(QStringLiteral("StyleLabel"));
    styleBox_ = new QComboBox(this);
    styleBox_->setObjectName(QStringLiteral("StyleBox"));
    for (const StyleChoice& choice : kStyleChoices) styleBox_->addItem(QString(), int(choice.style));
    styleBox_->setCurrentIndex(kStandardStyle);
    styleBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // the names differ in length by language
    connect(styleBox_, &QComboBox::currentIndexChanged, this, [this] {
        ShowSuggestion();
        Redraw();
    });
    suggestionLabel_ = new QLabel(this);
    suggestionLabel_->setObjectName(QStringLiteral("SuggestionLabel"));
    suggestionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    suggestionLabel_->setWordWrap(true);  // the English texts are longer than the room beside the buttons
    plantLabel_ = new QLabel(this);
    plantLabel_->setObjectName(QStringLiteral("PlantLabel"));
    plantLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plantLabel_->setWordWrap(true);
    applyButton_ = new QPushButton(this);
    applyButton_->setObjectName(QStringLiteral("ApplyButton"));
    connect(applyButton_, &QPushButton::clicked, this, &TuningAssistant::Apply);
    restoreButton_ = new QPushButton(this);
    restoreButton_->setObjectName(QStringLiteral("RestoreButton"));
    connect(restoreButton_, &QPushButton::clicked, this, &TuningAssistant::Restore);
    autoTuneButton_ = new QPushButton(this);
    autoTuneButton_->setObjectName(QStringLiteral("AutoTuneButton"));
    connect(autoTuneButton_, &QPushButton::clicked, this, &TuningAssistant::AutoTune);
    auto* suggestRow = new QHBoxLayout;
    suggestRow->addWidget(styleLabel_);
    suggestRow->addWidget(styleBox_);
    suggestRow->addWidget(suggestionLabel_, 1);
    suggestRow->addWidget(applyButton_);
    suggestRow->addWidget(autoTuneButton_);
    suggestRow->addWidget(restoreButton_);
    auto* exportRow = new QHBoxLayout;
    exportRow->addStretch();
    exportRow->addWidget(csvButton_);
    exportRow->addWidget(jsonButton_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    statusLabel_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(stepRow);
    layout->addWidget(chartView_, 3);
    layout->addWidget(runTable_, 1);
    layout->addLayout(exportRow);
    layout->addLayout(suggestRow);
    layout->addWidget(plantLabel_);
    layout->addWidget(statusLabel_);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setFocusProxy(operatingBox_);
}

namespace {
constexpr double kEmptyChartRpm = 1000;
constexpr int kTimeTicks = 5, kSpeedTicks = 5;
constexpr double kSpeedMargin = 0.05;  // room above and below the speeds, before rounding
}  // namespace

void TuningAssistant::BuildChart() {
    // Beside the plot, one run a line: a row under it cuts the names once a tuning has a few runs.
    chart_ = chart_setup::InstallChart(chartView_, Qt::AlignRight, true);
    timeAxis_ = chart_setup::AddValueAxis(chart_, Qt::AlignBottom);
    speedAxis_ = chart_setup::AddValueAxis(chart_, Qt::AlignLeft);
}

// Every text of the window, set again when the language changes.
void TuningAssistant::ShowTexts() {
    setWindowTitle(tr("调试助手"));
    smallGroup_->setTitle(tr("整定增益：工作速度附近的小阶跃，测试期间加减速（R51/R52）最快"));
    largeGroup_->setTitle(tr("我的机器表现如何：大阶跃，按驱动器自己的加减速（R51/R52）"));
    operatingLabel_->setText(tr("工作速度(RPM)："));
    smallStepButton_->setText(tr("小阶跃"));
    smallStepButton_->setToolTip(tr("在工作速度附近做最大速度 %1 % 的阶跃，判断增益；加减速（R51/R52）只在阶跃时设为最快，之后写回驱动器原来的值并读回确认")
                                     .arg(std::lround(tuning::kSmallStepShare * 100)));
    ShowSmallStepSize();
    targetLabel_->setText(tr("目标速度(RPM)："));
    fromCheck_->setText(tr("起始速度(RPM)："));
    fromCheck_->setToolTip(tr("不勾选时从静止开始阶跃"));
    secondsLabel_->setText(tr("时长(s)："));
    secondsBox_->setSpecialValueText(tr("自动"));
    secondsBox_->setToolTip(tr("“自动”：加速时间再加 2 秒"));
    stepButton_->setText(tr("开始阶跃"));
    stepButton_->setToolTip(tr("看看机器自己的表现：其响应由加减速斜坡决定，不据此建议增益"));
    stopButton_->setText(tr("停止"));
    QStringList headers;
    for (const char* column : kColumns) headers << tr(column);
    runTable_->setHorizontalHeaderLabels(headers);
    csvButton_->setText(tr("导出 CSV"));
    csvButton_->setToolTip(tr("所有阶跃的采样数据"));
    jsonButton_->setText(tr("导出 JSON"));
    jsonButton_->setToolTip(tr("所有阶跃的指标与增益"));
    styleLabel_->setText(tr("风格："));
    for (int i = 0; i < styleBox_->count(); ++i) styleBox_->setItemText(i, tr(kStyleChoices[i].text));
    applyButton_->setText(tr("应用"));
    applyButton_->setToolTip(tr("写入建议增益，读回确认，再做一次小阶跃"));
    autoTuneButton_->setText(tr("自动调试"));
    autoTuneButton_->setToolTip(tr("按所选风格在工作速度附近自动做小阶跃并调整增益，最多 %1 次").arg(tuning::kMostTuningSteps));
    restoreButton_->setText(tr("还原"));
    restoreButton_->setToolTip(tr("写回本窗口首次读到的增益并读回确认"));
    chart_setup::ShowTitle(timeAxis_, tr("时间(s)"));
    chart_setup::ShowTitle(speedAxis_, tr("速度(RPM)"));
    ShowRuns();
    ShowSuggestion();
    Redraw();
    if (status_) statusLabel_->setText(status_());
}

void TuningAssistant::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) ShowTexts();
    QWidget::changeEvent(event);
}

QString TuningAssistant::GainsText(const Gains& gains) const {
    return QStringLiteral("Kp %1  Ki %2  Kd %3").arg(Fixed(gains.kp, 3), Fixed(gains.ki, 3), Fixed(gains.kd, 3));
}

// "12.3 ± 1.2 ms", or "—" for a figure the response never gave.
QString TuningAssistant::FigureText(const std::optional<tuning::Figure>& figure, double scale, int decimals,
                                    const QString& unit) const {
    if (!figure) return tr("无");
    // A value that rounds to zero is shown without a sign ("-0.0" reads as a fault).
    const double shown = std::abs(figure->value * scale) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : figure->value * scale;
    return QStringLiteral("%1 ± %2 %3").arg(Fixed(shown, decimals), Fixed(figure->uncertainty * scale, decimals), unit);
}

void TuningAssistant::ShowRuns() {
    runTable_->setRowCount(int(runs_.size()));
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const tuning::StepFigures& f = run.figures;
        QString settling = FigureText(f.settlingTime, 1000.0, 1, QStringLiteral("ms"));
        if (run.oscillation.sustained) settling += tr("（振荡）");
        QString step = run.smallStep ? tr("小阶跃 %1 → %2 RPM").arg(run.fromRpm).arg(run.toRpm)
                                     : tr("大阶跃 %1 → %2 RPM").arg(run.fromRpm).arg(run.toRpm);
        step += LimitSuffix(f);
        // The current beside the figures, where it was read: its peak against the loop's limit.
        const QString current = f.currentLimit ? tr("电流峰值 %1 A，限幅 %2 A（1.5 × R40，或 R2 较小时取 R2）")
                                                     .arg(Fixed(f.currentLimit->peakAmps, 2), Fixed(f.currentLimit->limitAmps, 2))
                                               : QString();
        const QString cells[] = {
            step,
            GainsText(run.gains),
            FigureText(f.riseTime, 1000.0, 1, QStringLiteral("ms")),
            FigureText(tuning::Figure(f.overshootPct), 1.0, 1, QStringLiteral("%")),
            settling,
            FigureText(tuning::Figure(f.steadyStateErrorRpm), 1.0, 1, QStringLiteral("RPM")),
        };
        for (int c = 0; c < int(std::size(cells)); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setForeground(kRunColours[r % std::size(kRunColours)]);
            item->setToolTip(current);
            runTable_->setItem(int(r), c, item);
        }
    }
}

// The last small step's run, the one the suggestion comes from; none before one.
static std::optional<size_t> LastSmallStep(const std::vector<TuningAssistant::Run>& runs) {
    for (size_t r = runs.size(); r-- > 0;)
        if (runs[r].smallStep) return r;
    return std::nullopt;
}

// The suggestion for the chosen style from the last small step, and the model it comes from. A
// large step's response is the ramp's: nothing is suggested from it.
void TuningAssistant::ShowSuggestion() {
    suggested_.reset();
    plant_.reset();
    advice_.reset();
    const std::optional<size_t> base = LastSmallStep(runs_);
    const bool limited = base && LimitSet(runs_[*base].figures);
    if (base && !limited) {
        const Run& last = runs_[*base];
        tuning::StepRecord record{last.samples, last.fromRpm, last.toRpm, last.rampRpmPerSecond, last.gains};
        advice_ = tuning::Advise(record, tuning::Style(styleBox_->currentData().toInt()), LawLimitOfDriver());
        if (advice_) {
            plant_ = advice_->plant;
            suggested_ = tuning::AsWritten(advice_->next);
        }
    }
    ShowPlant(base);
    if (!base && runs_.empty())
        suggestionLabel_->setText(tr("先在工作速度附近做一次小阶跃，再给出建议增益。"));
    else if (!base)
        suggestionLabel_->setText(tr("大阶跃的响应由加减速斜坡决定，不据此建议增益：请在工作速度附近做一次小阶跃。"));
    else if (limited)
        suggestionLabel_->setText(tr("#%1 的响应由电流限幅决定，而不是增益：不据此建议增益。").arg(*base + 1));
    else if (!suggested_)
        suggestionLabel_->setText(tr("这次响应无法拟合模型，没有建议。"));
    else
        suggestionLabel_->setText(tr("建议（据 #%2）：%1").arg(GainsText(*suggested_)).arg(*base + 1));
    applyButton_->setEnabled(suggested_.has_value());
}

// The current limit the driver holds its loop's output to (1.5 × R40 or R2), in the law's units;
// none while neither has been read.
std::optional<double> TuningAssistant::LawLimitOfDriver() const {
    return tuning::LawLimit(image_.Get(tuning::Registers().ratedCurrent) / 100.0,
                            image_.Get(tuning::Registers().maxCurrent) / 100.0);
}

// The current the speed loop may ask for (1.5 × R40, or R2 where less), in amperes, as the motor
// page and the step's preparation read them; 0 while neither has been read (the current is not read).
double TuningAssistant::CurrentLimitOfDriver() const {
    return tuning::CurrentLimitAmps(image_.Get(tuning::Registers().ratedCurrent),
                                    image_.Get(tuning::Registers().maxCurrent));
}

// The motor as identified from the small step the suggestion comes from (closed loop, the step's
// gains known), SIMC's own gains for it, and what the model's replay of the step says of the
// advice that follows from them (made gentler where SIMC's would overshoot the style's aim).
void TuningAssistant::ShowPlant(std::optional<size_t> base) {
    if (!advice_ || !base) {
        plantLabel_->clear();
        plantLabel_->hide();
        return;
    }
    const tuning::PlantModel& plant = advice_->plant;
    // A time constant longer than that is an integrator's, as the command line says.
    const QString lag = plant.pole * kLongestShownLagSeconds > 1.0 ? tr("时间常数 %1 s").arg(Fixed(1.0 / plant.pole, 2))
                                                                  : tr("无时间常数（积分环节）");
    const QString model = advice_->predictedSettled ? tr("模型中超调 %1 %，稳定").arg(Fixed(advice_->predictedOvershootPct, 1))
                                                    : tr("模型中超调 %1 %，未稳定").arg(Fixed(advice_->predictedOvershootPct, 1));
    plantLabel_->setText(tr("识别的电机（据 #%1，闭环，已知增益）：%2 RPM/s 每单位输出，%3，死区时间 %4 ms，保持起始速度的输出 %5，拟合残差 %6 RPM。SIMC：%7；核对后：%8（%9）。")
                             .arg(QString::number(*base + 1), Fixed(plant.gain, 2), lag, Fixed(plant.deadTime * 1000, 1),
                                  Fixed(advice_->holdingOutput, 2), Fixed(plant.rmsErrorRpm, 1), GainsText(advice_->simc),
                                  GainsText(advice_->checked), model));
    plantLabel_->show();
}

// What the small step will be with the operating speed chosen, once the speed limits are known.
void TuningAssistant::ShowSmallStepSize() {
    if (!smallSizeLabel_) return;
    const double maxRpm = std::abs(SignedPair(image_, tuning::Registers().maxSpeed));
    if (maxRpm == 0.0) {
        smallSizeLabel_->setText(tr("阶跃为最大速度的 %1 %").arg(std::lround(tuning::kSmallStepShare * 100)));
        return;
    }
    smallSizeLabel_->setText(tr("阶跃 %1 → %2 RPM").arg(StepStartRpm()).arg(operatingBox_->value()));
}

double TuningAssistant::StepStartRpm() const {
    if (resizedFrom_) return *resizedFrom_;
    return tuning::SmallStepStart(operatingBox_->value(), std::abs(SignedPair(image_, tuning::Registers().minSpeed)),
                                  std::abs(SignedPair(image_, tuning::Registers().maxSpeed)));
}

// Each run's speed in its colour, named by its gains; the targets as dashed steps; the predicted
// response with the suggested gains dashed beside the last run.
// A small step's response is over in tens of milliseconds: a few of its settling times are shown,
// the whole capture while a run drawn has not settled.
double TuningAssistant::ShownSeconds(bool small, double longest) const {
    if (!small) return longest;
    double settled = 0.0;
    for (const Run& run : runs_) {
        if (!run.smallStep) continue;
        if (!run.figures.settlingTime || run.oscillation.sustained) return longest;
        settled = std::max(settled, run.figures.settlingTime->value);
    }
    return std::min(longest, std::max(kLeastShownSeconds, kShownSettlingTimes * settled));
}

// Only the runs of the last run's kind are drawn: a small step beside a large one would be a flat line.
void TuningAssistant::Redraw() {
    chart_->removeAllSeries();
    const bool small = !runs_.empty() && runs_.back().smallStep;
    double longest = 1.0, low = small ? 1e300 : 0.0, high = small ? -1e300 : 0.0;
    const auto add = [&](QLineSeries* series, const QString& name) {
        series->setName(name);
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(speedAxis_);
        for (const QPointF& p : series->points()) {
            longest = std::max(longest, p.x());
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    };
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        if (run.smallStep != small) continue;
        const QColor colour = kRunColours[r % std::size(kRunColours)];
        auto* speed = new QLineSeries(chart_);
        for (const tuning::SpeedSample& s : run.samples) speed->append(s.seconds, s.rpm);
        speed->setPen(QPen(colour, 1.5));
        add(speed, QStringLiteral("#%1 %2").arg(r + 1).arg(GainsText(run.gains)));
    }
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        auto* target = new QLineSeries(chart_);
        const double end = last.samples.empty() ? 1.0 : last.samples.back().seconds;
        target->append(0, last.fromRpm);
        target->append(0, last.toRpm);
        target->append(end, last.toRpm);
        target->setPen(QPen(Qt::black, 1, Qt::DashLine));
        add(target, tr("目标速度"));
        if (plant_ && suggested_ && small) {
            tuning::StepRecord record{last.samples, last.fromRpm, last.toRpm, last.rampRpmPerSecond, last.gains};
            auto* predicted = new QLineSeries(chart_);
            for (const tuning::SpeedSample& s : tuning::PredictResponse(*plant_, record, *suggested_, end))
                predicted->append(s.seconds, s.rpm);
            predicted->setPen(QPen(Qt::darkGray, 1.5, Qt::DashDotLine));
            add(predicted, tr("预测：%1").arg(GainsText(*suggested_)));
        }
    }
    // Before any step, the speeds a step usually spans: ticks of whole RPM, labels wide enough
    // for the axis title beside them. A small step's speeds are shown around it, not from zero.
    if (runs_.empty()) high = kEmptyChartRpm;
    if (low > high) low = high = 0.0;
    chart_setup::ShowRoundRange(timeAxis_, 0.0, ShownSeconds(small, longest), kTimeTicks, 0.0);
    chart_setup::ShowRoundRange(speedAxis_, low, high, kSpeedTicks, runs_.empty() ? 0.0 : kSpeedMargin, !small);
}

QString TuningAssistant::StatusText() const { return status_ ? status_() : QString(); }

void TuningAssistant::SayToo(const Wording& text, bool warn) {
    Say([said = status_, text] { return said ? said() + QLatin1Char(' ') + text() : text(); }, warn);
}

void TuningAssistant::Say(const Wording& text, bool warn) {
    status_ = text;
    statusWarns_ = warn;
    statusLabel_->setText(StatusText());
    statusLabel_->setStyleSheet(warn ? QStringLiteral("color: #b00000;") : QString());
}

void TuningAssistant::SayNothing() { Say(nullptr, false); }

void TuningAssistant::Warn(const Wording& text) {
    Say(text, true);
    dialogs_.MessageBox(text(), MessageText(Msg::CaptionWarning));
}

// --- What the operator starts ----------------------------------------------------------------------

bool TuningAssistant::PortOpen() const { return session_.Context().usart.PortOpen.load() == 1; }

// Said at once, with nothing started.
bool TuningAssistant::RefuseUnlessPortOpen() {
    if (PortOpen()) return false;
    Warn([] { return MessageText(Msg::PortNotOpen); });
    return true;
}

void TuningAssistant::StartStep() {
    if (Working() || RefuseUnlessPortOpen()) return;
    BeginWithTheDriversGains(false, nullptr);
}

void TuningAssistant::StartSmallStep() {
    if (Working() || RefuseUnlessPortOpen()) return;
    BeginWithTheDriversGains(true, nullptr);
}

// A step with the gains the driver holds, read first (the first read is what "还原" writes back);
// `onceRead` runs when they and the driver's limits are in, before the motor turns.
void TuningAssistant::BeginWithTheDriversGains(bool smallSteps, std::function<void()> onceRead) {
    std::vector<Op> ops;
    ops.push_back(Line::Send([this] { commands_.readGains(); return true; }));
    ops.push_back(Line::Check([this] {
                       if (!firstPairs_) firstPairs_ = PairsInImage();
                       return true;
                   }));
    for (Op& op : PreparationOps()) ops.push_back(std::move(op));
    if (onceRead)
        ops.push_back(Line::Check([onceRead = std::move(onceRead)] {
                           onceRead();
                           return true;
                       }));
    ops.push_back(StepOp());
    Begin(std::move(ops), smallSteps);
}

// Before the motor is told anything: the speed limits and ramps read, the speed and fault code
// read, the targets checked and the operator asked (once).
std::vector<TuningAssistant::Op> TuningAssistant::PreparationOps() {
    std::vector<Op> ops;
    ops.push_back(Line::Send([this] { commands_.readLimits(); return true; }));
    // R2 beside R40 (on the motor page): the current limit the plant's identification takes as known.
    ops.push_back(Line::Send([this] {
                       commands_.readWord(tuning::Registers().maxCurrent);
                       return true;
                   }));
    ops.push_back(Line::Send([this] { return SendSampleRead(false); }));
    ops.push_back(Line::Check([this] {
                       return CheckDriverState() && CheckTargets() && CheckLineCarriesASample() && ConfirmFirstTurn();
                   }));
    for (Op& op : LinkGuardOps()) ops.push_back(std::move(op));
    return ops;
}

// A line too slow for a step's figures is refused before the motor turns.
bool TuningAssistant::CheckLineCarriesASample() {
    const double readings = LineReadings(session_.Line());
    if (readings == 0.0 || readings >= tuning::kLeastSampleRateHz) return true;
    const auto baud = veltro9::BaudRateForCode(session_.Line().BaudCode).value_or(0);
    Abort([baud, readings] {
        return tr("%1 波特时线路每秒约能传送 %2 个速度读数，阶跃的指标至少需要每秒 %3 个；阶跃测试请用 115200 波特。未发送任何命令。")
            .arg(baud)
            .arg(std::lround(readings))
            .arg(tuning::kLeastSampleRateHz);
    });
    return false;
}

// Before the motor turns, R80 at 1 s for the work: a window that dies leaves a motor that stops by
// itself. The driver's own word is noted before it is changed, once for the whole work.
std::vector<TuningAssistant::Op> TuningAssistant::LinkGuardOps() {
    const uint16_t r80 = tuning::Registers().linkStop;
    std::vector<Op> ops;
    ops.push_back(Line::Send([this, r80] {
                       if (!linkOwn_) commands_.readWord(r80);
                       return true;
                   }));
    ops.push_back(Line::Send([this, r80] {
                       if (linkOwn_) return true;
                       linkOwn_ = image_.Get(r80);
                       linkPutBackTries_ = 0;
                       // Before anything is changed: a window killed during the work leaves what
                       // puts the gains and R80 back.
                       keepJournal_ = false;
                       const uint16_t gains = tuning::Registers().gains;
                       veltro9::RegisterRun gainWords{gains, {}};
                       for (uint16_t i = 0; i < 2 * std::tuple_size_v<GainPairs>; ++i)
                           gainWords.words.push_back(image_.Get(gains + i));
                       std::vector<veltro9::RegisterRun> runs{gainWords};
                       // The small steps set R51/R52 fastest: their own words as the motor page just read them.
                       if (smallSteps_) {
                           const uint16_t acc = tuning::Registers().acceleration, dec = tuning::Registers().deceleration;
                           rampsOwn_.emplace(image_.Get(acc), image_.Get(dec));
                           rampsWritten_ = false;
                           rampPutBackTries_ = 0;
                           runs.push_back({acc, {rampsOwn_->first, rampsOwn_->second}});
                       }
                       runs.push_back({r80, {*linkOwn_}});
                       if (commands_.beginJournal) commands_.beginJournal(std::move(runs));
                       if (*linkOwn_ == kLinkGuardSeconds) return true;
                       session_.MuteWriteAcknowledgements(true);
                       commands_.writeWord(r80, kLinkGuardSeconds);
                       return true;
                   }));
    ops.push_back(AcknowledgementsHeard());
    return ops;
}

// At the end of the work what it set for its length goes back, one after the other: the ramps,
// then the link guard.
bool TuningAssistant::PutBackTestSettings() {
    if (!PortOpen() || stopWaiting_) return false;
    if (rampsOwn_) return QueuePutBack(RampsPutBack());
    if (linkOwn_) return QueuePutBack(LinkGuardPutBack());
    return false;
}

// The writes of R51 and R52 (acknowledgements muted), each sent once the line is free.
std::deque<std::function<void()>> TuningAssistant::RampWrites(uint16_t acceleration, uint16_t deceleration) {
    const auto write = [this](uint16_t address, uint16_t value) {
        return std::function<void()>([this, address, value] {
            session_.MuteWriteAcknowledgements(true);
            if (value == tuning::kFastestRamp) rampsWritten_ = true;
            commands_.writeWord(address, value);
        });
    };
    return {write(tuning::Registers().acceleration, acceleration), write(tuning::Registers().deceleration, deceleration)};
}

// The words go back the same way each: a look writes them (when the work knows the driver holds
// its own value instead, or an earlier look found others), reads them back and compares. A look
// that a time-out or a refusal cut short counts too: after kPutBackTries looks they are given up,
// and the next words go back.
bool TuningAssistant::QueuePutBack(PutBack words) {
    if ((*words.tries)++ >= kPutBackTries) {
        words.lost();
        return PutBackTestSettings();
    }
    if (words.writeFirst) QueueOwnWords(words);
    for (size_t i = 0; i < words.own.size(); ++i)
        line_.Push(Line::Send([this, address = uint16_t(words.address + i)] {
            commands_.readWord(address);
            return true;
        }));
    line_.Push(Line::Check([this, words] {
        std::vector<uint16_t> back;
        for (size_t i = 0; i < words.own.size(); ++i) back.push_back(image_.Get(uint16_t(words.address + i)));
        if (back == words.own) {
            words.back();
            return true;
        }
        if (words.writeFirst && words.differs) Warn(words.differs(back));
        if (!words.writeFirst) QueueOwnWords(words);  // a look that writes first comes next
        return true;  // looked at again once the queue is empty
    }));
    PumpSoon();
    return true;
}

// Between a muted write and what follows: the acknowledgements are announced again.
TuningAssistant::Op TuningAssistant::AcknowledgementsHeard() {
    return Line::Check([this] {
        session_.MuteWriteAcknowledgements(false);
        return true;
    });
}

// The driver's own words written one by one, their acknowledgements muted.
void TuningAssistant::QueueOwnWords(const PutBack& words) {
    for (size_t i = 0; i < words.own.size(); ++i)
        line_.Push(Line::Send([this, address = uint16_t(words.address + i), value = words.own[i]] {
            session_.MuteWriteAcknowledgements(true);
            commands_.writeWord(address, value);
            return true;
        }));
    line_.Push(AcknowledgementsHeard());
}

// R51/R52 as the small steps found them. Said after what the work said, when the fast ones went out.
TuningAssistant::PutBack TuningAssistant::RampsPutBack() {
    const auto own = *rampsOwn_;
    PutBack words;
    words.address = tuning::Registers().acceleration;
    words.own = {own.first, own.second};
    words.tries = &rampPutBackTries_;  // mostly written back by the step's own stop: read first
    words.back = [this, own] {
        rampsOwn_.reset();
        if (!rampsWritten_) return;
        SayToo([own] {
                   return tr("加减速时间（R51/R52）在小阶跃期间为最快，已恢复为驱动器原来的 %1 / %2 RPM/s 并读回确认。")
                       .arg(own.first)
                       .arg(own.second);
               },
               statusWarns_);
    };
    words.lost = [this, own] {
        rampsOwn_.reset();
        keepJournal_ = true;  // recovery puts them back from the journal
        Warn([own] {
            return tr("加减速时间（R51/R52）未能恢复为驱动器原来的 %1 / %2 RPM/s：请在电机参数页写回。").arg(own.first).arg(own.second);
        });
    };
    return words;
}

// The driver's own R80, held at 1 s for the work; the journal goes once it is back.
TuningAssistant::PutBack TuningAssistant::LinkGuardPutBack() {
    const uint16_t own = *linkOwn_;
    PutBack words;
    words.address = tuning::Registers().linkStop;
    words.own = {own};
    words.tries = &linkPutBackTries_;
    words.writeFirst = true;  // held at 1 s: written back before it is read
    words.back = [this, own] {
        linkOwn_.reset();
        if (commands_.endJournal && !keepJournal_) commands_.endJournal();
        SayToo([own] { return tr("通信中断制动时间（R80）在测试期间为 1 秒，已恢复为驱动器原来的 %1 秒并读回确认。").arg(own); },
               statusWarns_);
    };
    words.lost = [this, own] {
        linkOwn_.reset();  // the journal stays for recovery
        Warn([own] { return tr("通信中断制动时间（R80）未能恢复为驱动器原来的 %1 秒：请在通信参数页写回。").arg(own); });
    };
    words.differs = [own](const std::vector<uint16_t>& back) {
        return Wording([own, back = back.front()] { return tr("通信中断制动时间（R80）写回 %1 秒后读回的是 %2 秒。").arg(own).arg(back); });
    };
    return words;
}

// A latched fault, or a motor still turning when the step is to start from rest, refuses it.
bool TuningAssistant::CheckDriverState() {
    Wording refusal;
    const int32_t rpm = SignedPair(image_, tuning::Registers().speed);
    if (const uint16_t code = image_.Get(tuning::Registers().fault); code != 0)
        refusal = [code] { return tr("驱动器报告故障 %1；未发送任何命令。").arg(code); };
    else if (rpm != 0 && !smallSteps_ && !(fromCheck_->isChecked() && fromBox_->value() != 0))
        // One it set turning gets the stop (Abort says so); otherwise nothing goes out.
        refusal = [rpm, stops = motorMayTurn_] {
            return stops ? tr("电机正在以 %1 RPM 转动：请先停止电机，或勾选起始速度。").arg(rpm)
                         : tr("电机正在以 %1 RPM 转动：请先停止电机，或勾选起始速度；未发送任何命令。").arg(rpm);
        };
    if (!refusal) return true;
    Abort(refusal);
    return false;
}

void TuningAssistant::Apply() {
    if (Working() || !suggested_ || RefuseUnlessPortOpen()) return;
    const Gains gains = *suggested_;
    Begin(PreparationOps(), true);
    QueueWriteAndConfirm(gains);
    line_.Push(StepOp());
}

void TuningAssistant::Restore() {
    if (Working()) return;
    if (!firstPairs_) {
        Say([] { return tr("还没有读到过增益，无可还原。"); }, true);
        return;
    }
    if (RefuseUnlessPortOpen()) return;
    Begin({});
    QueueRestoreAndConfirm(*firstPairs_);
}

std::optional<Gains> TuningAssistant::FirstGains() const {
    if (!firstPairs_) return std::nullopt;
    return tuning::GainsFromPairs((*firstPairs_)[0], (*firstPairs_)[1], (*firstPairs_)[2]);
}

// A write through the PID page's own path (its acknowledgement not announced: this window says
// what came of it), then the gains read back; `confirm` judges what came back.
void TuningAssistant::QueueWriteAndReadBack(std::function<void()> write, std::function<bool()> confirm) {
    line_.Push(Line::Send([this, write = std::move(write)] {
                        session_.MuteWriteAcknowledgements(true);
                        write();
                        return true;
                    }));
    line_.Push(AcknowledgementsHeard());
    line_.Push(Line::Send([this] { commands_.readGains(); return true; }));
    line_.Push(Line::Check(std::move(confirm)));
    PumpSoon();
}

// The gains as the page writes them, compared as the page's encoding leaves them.
void TuningAssistant::QueueWriteAndConfirm(const Gains& gains) {
    QueueWriteAndReadBack([this, gains] { commands_.writeGains(gains); }, ConfirmGains(gains));
}

// Gains already written (their acknowledgement muted): read back and compared.
void TuningAssistant::QueueConfirm(const Gains& gains) {
    line_.Push(AcknowledgementsHeard());
    line_.Push(Line::Send([this] { commands_.readGains(); return true; }));
    line_.Push(Line::Check(ConfirmGains(gains)));
}

std::function<bool()> TuningAssistant::ConfirmGains(const Gains& gains) {
    return [this, gains] {
        const Gains wanted = tuning::AsWritten(gains);
        const Gains back = GainsInImage();
        // The page sends the words it was filled with while its text is the same: Ki 0x0CCD shows
        // as 0.100 and goes back as 0x0CCD, not as 0.100's 0x0CCC.
        if (!(back == wanted) && !(tuning::AsWritten(back) == wanted)) {
            Abort([this, wanted, back] { return tr("写入 %1 后读回的是 %2。").arg(GainsText(wanted), GainsText(back)); });
            return false;
        }
        Say([this, back] { return tr("已写入并读回确认：%1").arg(GainsText(back)); }, false);
        return true;
    };
}

// The registers as first read, compared register by register.
void TuningAssistant::QueueRestoreAndConfirm(const GainPairs& pairs) {
    QueueWriteAndReadBack([this, pairs] { commands_.writeGainPairs(pairs); },
                          [this, pairs] {
                              const Gains wanted = tuning::GainsFromPairs(pairs[0], pairs[1], pairs[2]);
                              if (PairsInImage() != pairs) {
                                  Abort([this, wanted, back = GainsInImage()] {
                                      return tr("写入 %1 后读回的是 %2。").arg(GainsText(wanted), GainsText(back));
                                  });
                                  return false;
                              }
                              Say([this, wanted] { return tr("已还原并读回确认：%1").arg(GainsText(wanted)); }, false);
                              return true;
                          });
}

// Refused by what is wrong, before the motor is told anything.
bool TuningAssistant::CheckTargets() {
    const double maxRpm = std::abs(SignedPair(image_, tuning::Registers().maxSpeed));
    const double minRpm = std::abs(SignedPair(image_, tuning::Registers().minSpeed));
    const auto inRange = [&](int rpm) { return std::abs(rpm) >= minRpm && std::abs(rpm) <= maxRpm; };
    Wording refusal;
    const int target = targetBox_->value(), from = fromBox_->value();
    const int operating = operatingBox_->value(), start = int(StepStartRpm());
    ShowSmallStepSize();  // the limits are read now
    if (GainsInImage().kp == 0.0)
        refusal = [] { return tr("速度环为开环（Kp 为 0），运行目标将是占空比而不是速度；未发送任何命令。"); };
    else if (smallSteps_ && !inRange(operating))
        refusal = [operating, minRpm, maxRpm] {
            return tr("工作速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。").arg(operating).arg(minRpm).arg(maxRpm);
        };
    else if (smallSteps_ && !inRange(start))
        refusal = [start, minRpm, maxRpm] {
            return tr("小阶跃的起始速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。").arg(start).arg(minRpm).arg(maxRpm);
        };
    else if (!smallSteps_ && !inRange(target))
        refusal = [target, minRpm, maxRpm] {
            return tr("目标速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。").arg(target).arg(minRpm).arg(maxRpm);
        };
    else if (!smallSteps_ && fromCheck_->isChecked() && from != 0 && !inRange(from))
        refusal = [from, minRpm, maxRpm] {
            return tr("起始速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。").arg(from).arg(minRpm).arg(maxRpm);
        };
    if (!refusal) return true;
    Abort(refusal);
    return false;
}

bool TuningAssistant::ConfirmFirstTurn() {
    if (confirmed_) return true;
    confirmed_ = dialogs_.Question(tr("电机将按目标速度 %1 RPM 转动。请确认电机和负载可以安全运转。继续吗？")
                                       .arg(smallSteps_ ? operatingBox_->value() : targetBox_->value()),
                                   tr("调试助手"));
    if (!confirmed_) Abort([] { return tr("操作员未确认；未发送任何命令。"); });
    return confirmed_;
}

// --- The work, one op after another ------------------------------------------------------------------

void TuningAssistant::Begin(std::vector<Op> ops, bool smallSteps) {
    line_.Clear();
    for (Op& op : ops) line_.Push(std::move(op));
    smallSteps_ = smallSteps;
    session_.SetTuningReading(true);  // the automatic read stands aside until the work is done
    stepButton_->setEnabled(false);
    smallStepButton_->setEnabled(false);
    applyButton_->setEnabled(false);
    autoTuneButton_->setEnabled(false);
    restoreButton_->setEnabled(false);
    Say(InProgress, false);
    PumpSoon();
}

void TuningAssistant::PumpSoon() { QMetaObject::invokeMethod(this, &TuningAssistant::Pump, Qt::QueuedConnection); }

void TuningAssistant::PumpIfWorking() {
    if (Working() || stopWaiting_) Pump();
}

// Nothing to look at while the window's own read is out: its reply or its time-out comes.
void TuningAssistant::LookAgainLater() {
    const bool waiting = (Working() || stopWaiting_) && askedAt_ < 0;
    if (!waiting) pumpTimer_.stop();
    else if (!pumpTimer_.isActive()) pumpTimer_.start();
}

void TuningAssistant::Pump() {
    PumpOnce();
    LookAgainLater();
}

// Free, and no reply on its way: what the last request brought is in the image.
bool TuningAssistant::MasterFree() const {
    const auto& communication = session_.Context().communication;
    return communication.Check() == veltro9::COMMUNICATION::Gate::Free && !session_.ReplyOnTheWay();
}

void TuningAssistant::PumpOnce() {
    // A port closed under the work (a pulled adapter) ends it: nothing more can be sent.
    if (!PortOpen() && (stopWaiting_ || Working())) {
        const bool wasStopping = stopWaiting_;
        stopWaiting_ = false;
        if (Working()) {
            line_.Clear();
            FinishOp();
        }
        if (!wasStopping) return Abort([] { return MessageText(Msg::PortNotOpen); });
        Warn([why = stopReason_] { return tr("%1 串口已关闭，停止命令未能发出。").arg(why()); });
        return;
    }
    if (stopWaiting_) {
        if (!MasterFree()) return;
        SendStop();
    }
    // What stopped a check has cleared the rest; an empty queue puts back what the work set, which
    // queues more, or ends the work.
    for (;;) {
        switch (line_.Pump()) {
            case veltro9::LineQueue::State::Holding: return PumpStep();
            case veltro9::LineQueue::State::Waiting:
            case veltro9::LineQueue::State::Stopped: return;
            case veltro9::LineQueue::State::Empty:
                FinishOp();
                if (!Working()) return;
        }
    }
}

void TuningAssistant::FinishOp() {
    line_.Release();
    if (Working() || PutBackTestSettings()) return;
    session_.SetTuningReading(false);
    session_.MuteWriteAcknowledgements(false);
    stepButton_->setEnabled(true);
    smallStepButton_->setEnabled(true);
    autoTuneButton_->setEnabled(true);
    restoreButton_->setEnabled(true);
    applyButton_->setEnabled(suggested_.has_value());
    if (StatusText() == InProgress()) SayNothing();
}

// Whatever stopped the work: what remains is dropped, a motor this window started is stopped as
// soon as the line is free, and the operator is told why.
void TuningAssistant::Abort(const Wording& why) {
    const bool stopping = motorMayTurn_ || (line_.AtHold() && runSentAt_ >= 0);
    line_.Clear();
    askedAt_ = -1;
    dueCommand_ = nullptr;
    FinishOp();
    if (stopping) {
        stopWaiting_ = true;
        stopReason_ = why;
        PumpSoon();
        return;
    }
    Warn(why);
    LeaveAutoTuningGains();
}

// An automatic tuning ended early puts back the gains from before it.
void TuningAssistant::LeaveAutoTuningGains() {
    if (!autoTuning_) return;
    if (!PortOpen()) return autoTuning_.reset();
    Begin({});
    QueueEndOfAutoTuning(true);
}

void TuningAssistant::SendStop() {
    stopWaiting_ = false;
    commands_.stop();
    motorMayTurn_ = false;
    Warn([why = stopReason_] { return tr("%1 已发送停止命令。").arg(why()); });
    LeaveAutoTuningGains();
}

void TuningAssistant::closeEvent(QCloseEvent* event) {
    if (Working() || motorMayTurn_) Abort([] { return tr("调试助手窗口已关闭。"); });
    QWidget::closeEvent(event);
}

// Runs inside the port's closing: the stop must be on the wire before the port goes, so this
// waits (the events still running) for a read outstanding, then for the stop's answer.
void TuningAssistant::StopBeforePortCloses() {
    if (!motorMayTurn_ && !Working()) return;
    const bool turning = motorMayTurn_ || runSentAt_ >= 0;
    const bool wasTuning = autoTuning_.has_value();
    autoTuning_.reset();  // nothing more is queued
    line_.Clear();
    stopWaiting_ = false;
    askedAt_ = -1;
    dueCommand_ = nullptr;
    // What the work set for its length goes back here, not queued: written, with no look, as the
    // port is going.
    std::vector<PutBack> putBacks;
    if (rampsOwn_ && rampsWritten_) putBacks.push_back(RampsPutBack());
    if (linkOwn_) putBacks.push_back(LinkGuardPutBack());
    const bool linkGuarded = linkOwn_.has_value();
    rampsOwn_.reset();
    linkOwn_.reset();
    FinishOp();
    const auto waitFor = [this](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < qint64(kPortCloseWaitSeconds * 1000)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(1);
        }
    };
    waitFor([this] { return MasterFree(); });
    if (turning) {
        stopReason_ = [] { return tr("串口即将关闭。"); };
        SendStop();
        waitFor([this] { return MasterFree(); });
    }
    // A tuning cut short leaves no gains of its own: the words from before it go back.
    if (wasTuning) {
        session_.MuteWriteAcknowledgements(true);
        commands_.writeGainPairs(autoBeforePairs_);
        waitFor([this] { return MasterFree(); });
        session_.MuteWriteAcknowledgements(false);
        const GainPairs before = autoBeforePairs_;
        SayToo([this, before] {
                   return tr("自动调试已停止：已写回调试前的增益 %1。")
                       .arg(GainsText(tuning::GainsFromPairs(before[0], before[1], before[2])));
               },
               true);
    }
    for (const PutBack& words : putBacks)
        for (size_t i = 0; i < words.own.size(); ++i) {
            session_.MuteWriteAcknowledgements(true);
            commands_.writeWord(uint16_t(words.address + i), words.own[i]);
            waitFor([this] { return MasterFree(); });
        }
    session_.MuteWriteAcknowledgements(false);
    if (linkGuarded && commands_.endJournal && !keepJournal_) commands_.endJournal();
}

// --- A step ------------------------------------------------------------------------------------------

double TuningAssistant::Now() const { return double(clock_.nsecsElapsed()) * 1e-9; }

TuningAssistant::GainPairs TuningAssistant::PairsInImage() const {
    const uint16_t first = tuning::Registers().gains;
    return {image_.Pair(first), image_.Pair(first + 2), image_.Pair(first + 4)};
}

Gains TuningAssistant::GainsInImage() const {
    const GainPairs pairs = PairsInImage();
    return tuning::GainsFromPairs(pairs[0], pairs[1], pairs[2]);
}

void TuningAssistant::RunCommandSent(qint32 target) {
    if (!line_.AtHold()) return;  // the operator's own, from the main window
    sentTarget_ = target;
    runSentAt_ = Now();
    motorMayTurn_ = true;
}

// The step holds the line queue from its start, once the line is free, until it has ended
// (EndStepOp).
TuningAssistant::Op TuningAssistant::StepOp() {
    return Line::Hold([this] {
        BeginStep();
        return true;
    });
}

void TuningAssistant::BeginStep() {
    runRecorded_ = false;
    stopOrdered_ = false;
    runSentAt_ = -1;
    askedAt_ = -1;
    dueCommand_ = nullptr;
    tuning::StepPlan plan = PlanOfStep();
    // An automatic tuning captures a step longer once one has not settled.
    const double chosen = secondsBox_->value() > 0 ? secondsBox_->value()
                                                   : tuning::StepEngine(plan, GainsInImage()).CaptureSeconds();
    plan.captureSeconds = autoTuning_ ? std::max(chosen, autoSeconds_) : chosen;
    engine_.emplace(plan, GainsInImage());
    static_cast<tuning::StepRun&>(current_) = engine_->Run();
    current_.smallStep = smallSteps_;
    Follow(engine_->Begin());
}

// The step as the step engine paces it: to the from-speed first when asked, then the capture,
// then down to rest. The window sends what it orders once the line is free.
void TuningAssistant::PumpStep() {
    if (askedAt_ < 0 && MasterFree() && dueCommand_) {
        const std::function<void()> command = std::move(dueCommand_);
        dueCommand_ = nullptr;
        command();
        return;
    }
    if (askedAt_ < 0 && MasterFree()) {
        askedAt_ = Now();
        if (!SendSampleRead(engine_->ReadsCurrent())) askedAt_ = -1;
    }
}

// A sample's read: the speed and fault code, or with the current (R8) just before them, as the
// step engine asks (every few readings of a capture, when the limit is known).
bool TuningAssistant::SendSampleRead(bool withCurrent) {
    askedCurrent_ = withCurrent;
    return withCurrent ? session_.ReadForTuning(tuning::Registers().current, tuning::kSampleWithCurrentRegisters)
                       : session_.ReadForTuning(tuning::Registers().speed, tuning::kSampleRegisters);
}

// The small step: up to the operating speed from a few % below it, reached at the driver's own
// ramp, then stepped with R51/R52 at their fastest. The large step: to the target (from rest or the
// start speed given) at the driver's own ramps.
tuning::StepPlan TuningAssistant::PlanOfStep() const {
    tuning::StepPlan plan;
    const uint16_t acc = image_.Get(tuning::Registers().acceleration), dec = image_.Get(tuning::Registers().deceleration);
    if (smallSteps_) {
        plan.toRpm = operatingBox_->value();
        plan.fromRpm = StepStartRpm();
        plan.accelerationRpmPerS = plan.decelerationRpmPerS = tuning::kFastestRamp;
        plan.approachRpmPerS = rampsOwn_ ? rampsOwn_->first : acc;
    } else {
        plan.toRpm = targetBox_->value();
        if (fromCheck_->isChecked() && fromBox_->value() != 0) plan.fromRpm = fromBox_->value();
        plan.accelerationRpmPerS = acc;
        plan.decelerationRpmPerS = dec;
    }
    plan.stopOnOscillation = true;
    plan.currentLimitAmps = CurrentLimitOfDriver();
    return plan;
}

// One after another, each once the line is free again (before the next read).
void TuningAssistant::SendInTurn(std::deque<std::function<void()>> sends) {
    if (sends.empty()) return;
    std::function<void()> first = std::move(sends.front());
    sends.pop_front();
    SendWhenFree([this, first = std::move(first), rest = std::move(sends)] {
        first();
        SendInTurn(rest);
    });
}

// The step's stop: after a small step the driver's own ramps first (the coast at its own R52), then
// the stop command, then `afterStop` when given.
std::deque<std::function<void()>> TuningAssistant::StopSends(std::function<void()> afterStop) {
    std::deque<std::function<void()>> sends;
    if (current_.smallStep && rampsOwn_ && rampsWritten_) sends = RampWrites(rampsOwn_->first, rampsOwn_->second);
    sends.push_back([this] {
        session_.MuteWriteAcknowledgements(false);
        EndCapture();
    });
    if (afterStop) sends.push_back(std::move(afterStop));
    return sends;
}

// Sent at once when the line is free, else before the next read.
void TuningAssistant::SendWhenFree(std::function<void()> send) {
    if (askedAt_ < 0 && MasterFree() && !dueCommand_)
        send();
    else
        dueCommand_ = std::move(send);
}

void TuningAssistant::Follow(tuning::StepEngine::Order order) {
    using Order = tuning::StepEngine::Order;
    switch (order) {
        case Order::Read: return;
        case Order::Done: return FinishRun();
        case Order::RunToStart:
        case Order::RunToTarget: {
            const double rpm = order == Order::RunToStart ? current_.fromRpm : current_.toRpm;
            // The small step's set-point jumps: the ramps fastest just before it.
            std::deque<std::function<void()>> sends;
            if (order == Order::RunToTarget && current_.smallStep) sends = RampWrites(tuning::kFastestRamp, tuning::kFastestRamp);
            sends.push_back([this, rpm] {
                session_.MuteWriteAcknowledgements(false);
                runSentAt_ = -1;
                commands_.run(qint32(rpm));
                if (runSentAt_ < 0) return Abort([] { return tr("运行命令未能发出。"); });
                Follow(engine_->CommandTaken(runSentAt_ + WireSeconds(session_.Line(), kRunWriteRequestBytes)));
            });
            return SendInTurn(std::move(sends));
        }
        case Order::Stop:
            stopOrdered_ = true;
            // An automatic tuning learns from a way to the start speed that never settled, as `tune` does.
            if (engine_->Run().ending == tuning::StepEnding::NotAtStart && !autoTuning_)
                return Abort([from = current_.fromRpm] { return tr("速度未能稳定在起始速度 %1 RPM。").arg(from); });
            if (engine_->Run().ending == tuning::StepEnding::Oscillating) return Swinging();
            return SendInTurn(StopSends(nullptr));
    }
}

// A reply to this window's speed read: one sample, taken when the read's last byte was in.
void TuningAssistant::TakeSample(quint32 start) {
    const uint16_t asked = askedCurrent_ ? tuning::Registers().current : tuning::Registers().speed;
    if (askedAt_ < 0 || start != asked || !line_.AtHold()) return;
    const double takenAt = askedAt_ + WireSeconds(session_.Line(), kReadRequestBytes);
    askedAt_ = -1;  // the next read leaves once the reply is handled
    const double rpm = SignedPair(image_, tuning::Registers().speed);
    std::optional<double> amps;
    if (askedCurrent_) amps = image_.Get(tuning::Registers().current) / 100.0;
    if (const uint16_t code = image_.Get(tuning::Registers().fault); code != 0)
        return Abort([code] { return tr("驱动器报告故障 %1。").arg(code); });
    if (!engine_ || stopOrdered_) return;  // the stop is on its way
    Follow(engine_->Reading(takenAt, rpm, amps));
}

// Sustained swinging ends the step at once: the stop goes out and the run is kept as measured.
void TuningAssistant::Swinging() {
    current_.samples = engine_->Run().samples;
    if (autoTuning_) {
        RecordRun();
        return PlanAfterAutoStep(true);
    }
    FinishRun();
    Abort([swing = current_.oscillation] {
        return tr("速度持续振荡（峰峰值 %1 RPM，%2 Hz），阶跃已中止。")
            .arg(Fixed(swing.peakToPeakRpm, 0), Fixed(swing.frequencyHz, 1));
    });
}

void TuningAssistant::EndCapture() {
    const double sent = Now();
    commands_.stop();
    motorMayTurn_ = false;
    stopOrdered_ = false;
    if (engine_) Follow(engine_->CommandTaken(sent + WireSeconds(session_.Line(), kReadRequestBytes)));
}

// The step's end, the motor at rest: an automatic tuning plans its next move from it.
void TuningAssistant::FinishRun() {
    if (engine_) current_.samples = engine_->Run().samples;
    if (!runRecorded_) {
        if (const auto shortfall = tuning::TooFewSamples(current_.samples)) {
            runRecorded_ = true;
            // The round trips tell when the adapter, not the driver, held the readings back.
            return Abort([shortfall = *shortfall, beyond = session_.AdapterLimit()] {
                QString text = tr("只有 %1 个速度读数（每秒 %2 个）：阶跃的指标至少需要 %3 个、每秒 %4 个以上；驱动器或适配器应答太慢。")
                                   .arg(shortfall.samples)
                                   .arg(Fixed(shortfall.rateHz, 1))
                                   .arg(tuning::kLeastSamples)
                                   .arg(tuning::kLeastSampleRateHz);
                if (beyond)
                    text += QLatin1Char(' ') + tr("读数受串口适配器限制而不是线路：每次往返比线路所需多 %1 ms。")
                                                   .arg(double(beyond->count()) / 1000.0, 0, 'f', 1);
                return text;
            });
        }
        RecordRun();
        if (autoTuning_)
            PlanAfterAutoStep(false);
        else
            QueueHalvedStep();
    }
    EndStepOp();
}

void TuningAssistant::RecordRun() {
    runRecorded_ = true;
    if (engine_) {
        // The figures as the step engine gives them to the command line: the noise held at the start
        // speed, the oscillation and the current against its limit. A swinging step is measured
        // before its stop; a loop that swung on its way to the start speed is recorded as that way,
        // from rest at the driver's own ramp, not the small step it never reached.
        engine_->Conclude();
        const bool smallStep = current_.smallStep;
        static_cast<tuning::StepRun&>(current_) = engine_->Run();
        current_.smallStep = smallStep && current_.rampRpmPerSecond == tuning::kFastestRamp;
    }
    // An automatic tuning's rules judge the step before it is shown: the current beside its figures
    // is said as they judged it, as the command line says it.
    autoNext_.reset();
    if (autoTuning_) {
        const tuning::StepRecord record{current_.samples, current_.fromRpm, current_.toRpm, current_.rampRpmPerSecond,
                                        current_.gains};
        autoNext_ = autoTuning_->AfterStep(record, current_.figures, current_.oscillation);
        tuning::TuningSession::MarkCurrentLimit(current_.figures, *autoNext_);
    }
    runs_.push_back(current_);
    ShowSmallStepSize();
    ShowRuns();
    ShowSuggestion();
    Redraw();
    Say([run = runs_.size(), samples = current_.samples.size(), rate = current_.figures.sampleRateHz,
         limit = current_.figures.currentLimit, beyond = session_.AdapterLimit(),
         fromLimit = autoNext_ && autoNext_->currentLimited && autoNext_->step.has_value(),
         way = current_.ending == tuning::StepEnding::NotAtStart ? std::optional<double>(current_.toRpm) : std::nullopt] {
            QString text = tr("阶跃 #%1 完成：%2 个采样，每秒 %3 个。").arg(run).arg(samples).arg(Fixed(rate, 0));
            if (way) text += QLatin1Char(' ') + tr("这是从静止到 %1 RPM 的过程，速度未在那里稳定：调试据此判断增益。").arg(*way);
            if (limit && limit->setsResponse)
                text += QLatin1Char(' ') + tr("到 90 % 为止 %1 % 的电流读数处于限幅 %2 A：这些指标描述的是电流限幅，而不是增益。")
                                               .arg(Fixed(limit->shareAtLimit * 100, 0), Fixed(limit->limitAmps, 2));
            if (fromLimit) text += QLatin1Char(' ') + tr("下一组增益据按该限幅识别的电机给出。");
            if (limit) {
                const QString judged = LimitJudgedText(*limit);
                if (!judged.isEmpty()) text += QLatin1Char(' ') + judged;
            }
            // The rate is the adapter's, not the line's: said with the figure.
            if (beyond)
                text += QLatin1Char(' ') + tr("读数受串口适配器限制而不是线路：每次往返比线路所需多 %1 ms。")
                                               .arg(double(beyond->count()) / 1000.0, 0, 'f', 1);
            return text;
        },
        false);
}

// A small step the current limit set is tried again with the same gains on a step half as large,
// toward the operating speed, while it stays clear of the speed's noise (as `tune` does); false when
// it is not, or cannot be made smaller.
bool TuningAssistant::QueueHalvedStep() {
    const Run& run = runs_.back();
    if (!run.smallStep || run.oscillation.sustained || !LimitSet(run.figures)) return false;
    const std::optional<double> from = tuning::HalvedStepStart(run.fromRpm, run.toRpm, run.noiseRpm);
    if (!from) return false;
    QueueResizedStep(*from, [from = *from, to = run.toRpm] {
        return tr("电流限幅决定了这次响应：以相同增益在减半的阶跃 %1 → %2 RPM 上再试一次。").arg(from).arg(to);
    });
    return true;
}

// A calm step of an automatic tuning whose figures were too noisy to tell the style is tried again
// with the same gains on a step twice as large, away from the operating speed, while it stays a
// small step within the speed range (as `tune` does); false when it cannot be.
bool TuningAssistant::QueueWiderStep() {
    const Run& run = runs_.back();
    if (!run.smallStep) return false;
    const std::optional<double> from =
        tuning::DoubledStepStart(run.fromRpm, run.toRpm, std::abs(SignedPair(image_, tuning::Registers().minSpeed)),
                                 std::abs(SignedPair(image_, tuning::Registers().maxSpeed)));
    if (!from) return false;
    QueueResizedStep(*from, [from = *from, to = run.toRpm] {
        return tr("速度噪声使这些指标过于不确定，无法判断风格：以相同增益在加倍的阶跃 %1 → %2 RPM 上再试一次。").arg(from).arg(to);
    });
    return true;
}

// The same gains again on a step from another start speed, said why.
void TuningAssistant::QueueResizedStep(double from, const Wording& why) {
    resizedFrom_ = from;
    ShowSmallStepSize();
    SayToo(why, false);
    for (Op& op : PreparationOps()) line_.Push(std::move(op));
    line_.Push(StepOp());
}

void TuningAssistant::EndStepOp() {
    if (!line_.AtHold()) return;
    askedAt_ = -1;
    FinishOp();
}

// --- Automatic tuning --------------------------------------------------------------------------------

void TuningAssistant::AutoTune() {
    if (Working() || RefuseUnlessPortOpen()) return;
    BeginWithTheDriversGains(true, [this] {
        autoTuning_.emplace(GainsInImage(), tuning::Style(styleBox_->currentData().toInt()), LawLimitOfDriver());
        autoTuning_->CanWidenSteps(true);
        autoSeconds_ = 0;
        autoFirstRun_ = runs_.size();
        autoBeforePairs_ = PairsInImage();
    });
}

// After each step the session's rules say what follows: calm gains written back at once after a
// swinging step (during its stop when it is still turning), then the next step with the gains
// suggested, or the end.
void TuningAssistant::PlanAfterAutoStep(bool stillTurning) {
    // Judged when the step was recorded (RecordRun).
    const tuning::TuningSession::Next next = autoNext_.value_or(tuning::TuningSession::Next{});
    if (next.captureAtLeastSeconds) autoSeconds_ = std::min(tuning::kLongestCaptureSeconds, *next.captureAtLeastSeconds);
    // A limit-set step with no gains from the plant identified with the limit: the same gains on a
    // step half as large, as `tune` does; the session already holds the next gains otherwise.
    if (next.currentLimited && !next.step && !autoTuning_->Met() && autoTuning_->Steps() < tuning::kMostTuningSteps &&
        QueueHalvedStep())
        return;
    if (next.widerStep && autoTuning_->Steps() < tuning::kMostTuningSteps && QueueWiderStep()) return;
    if (next.writeBack && stillTurning) {
        const Gains back = *next.writeBack;
        dueCommand_ = nullptr;
        SendInTurn(StopSends([this, back] {
            session_.MuteWriteAcknowledgements(true);
            commands_.writeGains(back);
        }));
        QueueConfirm(back);
    } else if (next.writeBack) {
        QueueWriteAndConfirm(*next.writeBack);
    }
    if (next.step) {
        QueueWriteAndConfirm(*next.step);
        for (Op& op : PreparationOps()) line_.Push(std::move(op));
        line_.Push(StepOp());
        return;
    }
    QueueEndOfAutoTuning(false);
}

// The gains the session leaves are in the driver, read back, before the window says which they are.
// Only gains whose own step met the style stay: a tuning that ends otherwise (not met, stopped)
// puts back the words the driver held before it, as they were read.
void TuningAssistant::QueueEndOfAutoTuning(bool stopped) {
    const bool met = autoTuning_->Met() && !stopped;
    const GainPairs before = autoBeforePairs_;
    const Gains keep = met ? tuning::AsWritten(autoTuning_->Outcome()) : tuning::GainsFromPairs(before[0], before[1], before[2]);
    // The steps as listed: the rows this tuning added, whatever the session counted.
    const size_t first = autoFirstRun_ + 1, last = runs_.size();
    const bool limited = !stopped && last > 0 && LimitSet(runs_.back().figures);
    const int steps = int(last + 1 - first);
    const QString rows = steps > 1 ? QStringLiteral("#%1–#%2").arg(first).arg(last) : QStringLiteral("#%1").arg(last);
    // The step of the gains kept, where the current limit reached it: said with the ending.
    std::optional<std::pair<size_t, tuning::CurrentLimitFigure>> keptAtLimit;
    for (size_t r = last; met && r-- > autoFirstRun_;) {
        const Run& run = runs_[r];
        if (!(tuning::AsWritten(run.gains) == keep) || LimitSet(run.figures)) continue;
        if (run.figures.currentLimit && !LimitJudgedText(*run.figures.currentLimit).isEmpty())
            keptAtLimit.emplace(r + 1, *run.figures.currentLimit);
        break;
    }
    autoTuning_.reset();
    autoNext_.reset();
    const auto sayWhatIsLeft = [this, keep, met, steps, rows, stopped, limited, keptAtLimit] {
        if (stopped)
            Say([this, keep] { return tr("自动调试已停止：已写回调试前的增益 %1。").arg(GainsText(keep)); }, true);
        else if (met)
            Say([this, keep, steps, rows, keptAtLimit] {
                    QString said = tr("自动调试完成（%n 次阶跃，%2），达到所选风格：驱动器中的增益为 %1。", nullptr, steps)
                                       .arg(GainsText(keep), rows);
                    if (keptAtLimit)
                        said += QLatin1Char(' ') + tr("#%1（这组增益自己的阶跃）：").arg(keptAtLimit->first) +
                                LimitJudgedText(keptAtLimit->second);
                    return said;
                },
                false);
        else
            Say([this, keep, steps, rows, limited] {
                    const QString said = tr("自动调试结束（%n 次阶跃，%2），未达到所选风格：已写回调试前的增益 %1。", nullptr, steps)
                                             .arg(GainsText(keep), rows);
                    return limited ? said + QLatin1Char(' ') + tr("最后一次阶跃的响应由电流限幅决定，不据此判断或建议增益。") : said;
                },
                true);
        return true;
    };
    // Judged once what is queued before has been written and read back.
    line_.Push(Line::Check([this, met, keep, before, sayWhatIsLeft] {
                        if (met ? tuning::AsWritten(GainsInImage()) == keep : PairsInImage() == before) return sayWhatIsLeft();
                        if (met)
                            QueueWriteAndConfirm(keep);
                        else
                            QueueRestoreAndConfirm(before);
                        line_.Push(Line::Check(sayWhatIsLeft));
                        return true;
                    }));
    PumpSoon();
}

// --- Exports -----------------------------------------------------------------------------------------

bool TuningAssistant::SaveCsv(const QString& path) {
    std::string text = tuning::kStepCsvHeader;
    for (size_t r = 0; r < runs_.size(); ++r) text += tuning::StepCsvRows(runs_[r], int(r + 1));
    return Export(path, QByteArray::fromStdString(text));
}

namespace {

QJsonObject RunJson(const TuningAssistant::Run& run) {
    QJsonObject json{{"kp", run.gains.kp}, {"ki", run.gains.ki}, {"kd", run.gains.kd},
                     {"from_rpm", run.fromRpm}, {"to_rpm", run.toRpm}, {"small_step", run.smallStep}};
    for (const tuning::NamedFigure& figure : tuning::NamedFigures(run.figures))
        json[figure.name] = figure.value ? QJsonValue(*figure.value) : QJsonValue();
    json["samples"] = int(run.samples.size());
    json["oscillating"] = run.oscillation.sustained;
    const auto& limit = run.figures.currentLimit;
    json["current_limited"] = LimitSet(run.figures);
    json["peak_current_a"] = limit ? QJsonValue(limit->peakAmps) : QJsonValue();
    json["current_limit_a"] = limit ? QJsonValue(limit->limitAmps) : QJsonValue();
    return json;
}

}  // namespace

bool TuningAssistant::SaveJson(const QString& path) {
    QJsonArray runs;
    for (const Run& run : runs_) runs.append(RunJson(run));
    return Export(path, QJsonDocument(QJsonObject{{"runs", runs}}).toJson());
}

bool TuningAssistant::Export(const QString& path, const QByteArray& bytes) {
    const std::optional<QString> refused = WriteExportFile(path, bytes);
    if (refused) dialogs_.MessageBox(FileNotWrittenText(path, *refused), MessageText(Msg::CaptionWarning));
    return !refused;
}

void TuningAssistant::AskAndSaveCsv() {
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.csv"), tr("CSV 文件 (*.csv)"), tr("导出阶跃采样")))
        SaveCsv(*path);
}

void TuningAssistant::AskAndSaveJson() {
    if (const auto path = dialogs_.SaveFile(QStringLiteral("*.json"), tr("JSON 文件 (*.json)"), tr("导出阶跃指标")))
        SaveJson(*path);
}
