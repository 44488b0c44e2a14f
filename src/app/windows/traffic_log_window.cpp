#include "windows/traffic_log_window.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

#include "dialogs.h"
#include "export_file.h"
#include "messages.h"
#include "session/session_facts.h"
#include "widgets/traffic_line_delegate.h"

namespace {
constexpr QSize kStartSize{760, 420};
// Lines after a quiet spell show almost at once, as an operator who just pressed a button expects;
// under steady traffic the view is redrawn at most once a second, since every redraw lays out
// every visible line anew.
constexpr int kQuickShowMs = 100;
constexpr int kLeastRedrawIntervalMs = 1000;
}  // namespace

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), dialogs_(dialogs) {
    setObjectName(QStringLiteral("TrafficLogWindow"));
    View = new QListView(this);
    View->setObjectName(QStringLiteral("TrafficView"));
    View->setModel(&model_);
    // One height for every line: the view then lays out and draws only the lines on screen.
    View->setUniformItemSizes(true);
    View->setLayoutMode(QListView::SinglePass);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    View->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // the bytes line up
    View->setItemDelegate(new TrafficLineDelegate(View));
    ErrorsOnly = new QCheckBox(this);
    ErrorsOnly->setObjectName(QStringLiteral("ErrorsOnly"));
    PauseButton = new QPushButton(this);
    PauseButton->setObjectName(QStringLiteral("PauseButton"));
    PauseButton->setCheckable(true);
    SaveButton = new QPushButton(this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(ErrorsOnly);
    controls->addStretch();
    controls->addWidget(PauseButton);
    controls->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(View);
    layout->addLayout(controls);
    resize(kStartSize);

    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &TrafficLogWindow::ShowWaitingLines);
    connect(ErrorsOnly, &QCheckBox::toggled, this, [this] { Rebuild(); });
    connect(PauseButton, &QPushButton::toggled, this, &TrafficLogWindow::PauseToggled);
    connect(SaveButton, &QPushButton::clicked, this, &TrafficLogWindow::Save);
    ShowTexts();
}

bool TrafficLogWindow::Shows(const TrafficLine& line) const { return !ErrorsOnly->isChecked() || line.error; }

// A hidden or paused window is brought up to date when it is shown or resumed.
bool TrafficLogWindow::Live() const { return isVisible() && !PauseButton->isChecked(); }

// Every text of the window, set again when the language changes.
void TrafficLogWindow::ShowTexts() {
    setWindowTitle(tr("通讯记录"));
    ErrorsOnly->setText(tr("只看错误"));
    PauseButton->setText(PauseButton->isChecked() ? tr("继续") : tr("暂停"));
    SaveButton->setText(tr("保存"));
}

void TrafficLogWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ShowTexts();
        model_.Retranslate();  // the lines already shown, in the new language
    }
    QWidget::changeEvent(event);
}

void TrafficLogWindow::Appended(size_t added) {
    if (!Live() || added == 0 || showTimer_.isActive()) return;
    const qint64 sinceRedraw = lastShown_.isValid() ? lastShown_.elapsed() : kLeastRedrawIntervalMs;
    showTimer_.start(int(std::max<qint64>(kQuickShowMs, kLeastRedrawIntervalMs - sinceRedraw)));
}

void TrafficLogWindow::ShowWaitingLines() {
    showTimer_.stop();
    const uint64_t added = log_.Taken() - std::exchange(shownUpTo_, log_.Taken());
    if (added == 0) return;
    lastShown_.start();
    const auto& lines = log_.Lines();
    if (added >= lines.size()) {
        Rebuild();
        return;
    }
    // The view follows the newest line unless the operator scrolled up to read.
    const QScrollBar* scroll = View->verticalScrollBar();
    const bool following = scroll->value() == scroll->maximum();
    model_.Append(lines, lines.size() - size_t(added), [this](const TrafficLine& line) { return Shows(line); });
    if (following) View->scrollToBottom();
}

QStringList TrafficLogWindow::ShownTexts() {
    if (Live()) ShowWaitingLines();
    return model_.Texts();
}

void TrafficLogWindow::Rebuild() {
    showTimer_.stop();
    shownUpTo_ = log_.Taken();
    model_.Reset(log_.Lines(), [this](const TrafficLine& line) { return Shows(line); });
    View->scrollToBottom();
}

void TrafficLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!PauseButton->isChecked()) Rebuild();
}

void TrafficLogWindow::PauseToggled(bool paused) {
    // What came before the click is shown: the view freezes from the click on.
    if (paused) ShowWaitingLines();
    PauseButton->setText(paused ? tr("继续") : tr("暂停"));
    if (!paused) Rebuild();
}

void TrafficLogWindow::Save() {
    const std::optional<QString> path = dialogs_.SaveFile(QStringLiteral("*.txt"), tr("文本文件 (*.txt)"), tr("保存通讯记录"));
    if (path) SaveTo(*path);
}

// "通讯记录，保存于 2026-12-17T08:51:02.123+01:00，端口 /dev/pts/3，9600 8N1，设备地址 1，程序版本 2.33"
QString TrafficLogWindow::SavedHeader() const {
    return tr("通讯记录，保存于 %1，%2")
        .arg(IsoLocalTime(QDateTime::currentDateTime()),
             describeSession_ ? describeSession_() : ProgramVersionText());
}

// The header, then what the window shows; written whole or not at all.
bool TrafficLogWindow::SaveTo(const QString& path) {
    QStringList lines = ShownTexts();
    lines.prepend(SavedHeader());
    const std::optional<QString> refused = WriteExportFile(path, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (refused)
        dialogs_.MessageBox(tr("通讯记录保存失败：%1（%2）").arg(QDir::toNativeSeparators(path), *refused),
                            MessageText(Msg::CaptionWarning));
    return !refused;
}
