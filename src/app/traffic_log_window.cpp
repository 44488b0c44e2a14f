#include "traffic_log_window.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include "dialogs.h"
#include "messages.h"

namespace {
constexpr QSize kStartSize{760, 420};
}  // namespace

TrafficLogWindow::TrafficLogWindow(TrafficLog& log, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), dialogs_(dialogs) {
    setObjectName(QStringLiteral("TrafficLogWindow"));
    View = new QPlainTextEdit(this);
    View->setObjectName(QStringLiteral("TrafficView"));
    View->setReadOnly(true);
    // Every appended line would otherwise stay on the undo stack: memory without bound.
    View->setUndoRedoEnabled(false);
    View->setLineWrapMode(QPlainTextEdit::NoWrap);
    View->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // the bytes line up
    // The view holds no more than the log: old lines leave the top as new ones come.
    View->setMaximumBlockCount(static_cast<int>(TrafficLog::kCapacity));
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
    if (event->type() == QEvent::LanguageChange) ShowTexts();
    QWidget::changeEvent(event);
}

void TrafficLogWindow::Appended(size_t added) {
    if (!Live()) return;
    const auto& lines = log_.Lines();
    if (added >= lines.size()) {
        Rebuild();
        return;
    }
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(added); line != lines.end(); ++line)
        if (Shows(*line)) View->appendPlainText(line->Text());
}

void TrafficLogWindow::Rebuild() {
    QStringList shown;
    for (const TrafficLine& line : log_.Lines())
        if (Shows(line)) shown << line.Text();
    View->setPlainText(shown.join(QLatin1Char('\n')));
    View->moveCursor(QTextCursor::End);
    View->moveCursor(QTextCursor::StartOfLine);  // a line is read from its time, not its last byte
    View->ensureCursorVisible();
}

void TrafficLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!PauseButton->isChecked()) Rebuild();
}

void TrafficLogWindow::PauseToggled(bool paused) {
    PauseButton->setText(paused ? tr("继续") : tr("暂停"));
    if (!paused) Rebuild();
}

void TrafficLogWindow::Save() {
    const std::optional<QString> path = dialogs_.SaveFile(QStringLiteral("*.txt"), tr("文本文件 (*.txt)"));
    if (path) SaveTo(*path);
}

// What the window shows is what the file gets; written whole or not at all.
bool TrafficLogWindow::SaveTo(const QString& path) {
    QSaveFile file(path);
    QByteArray text = View->toPlainText().toUtf8();
    if (!text.isEmpty()) text += '\n';
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!saved)
        dialogs_.MessageBox(tr("通讯记录保存失败：%1（%2）").arg(QDir::toNativeSeparators(path), file.errorString()),
                            MessageText(Msg::CaptionWarning));
    return saved;
}
