#include "dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

namespace {

// With no owner there is no window for the box to stay above, so the on-top hint keeps it from
// being hidden. exec() runs a nested event loop: timers and queued signals still fire while the
// caller waits.
void ShowOwnerlessBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// "*.ini" names the extension as the file filter would; the dialog wants "ini".
QString SuffixOf(QString defaultExtension) {
    // "*.ini" loses "*", then ".", and stops at "i". Inner dots stay, so "*.tar.gz" gives
    // "tar.gz".
    while (defaultExtension.startsWith(QLatin1Char('*')) || defaultExtension.startsWith(QLatin1Char('.')))
        defaultExtension.remove(0, 1);
    return defaultExtension;
}

// Icons and type names from the file's name alone. Qt's own provider sniffs the contents of a
// file whose name says nothing (its MIME type by magic), and a file such as /proc/kmsg never
// answers a read: the dialog's listing, and the window with it, hung on it.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::icon(Folder);
        const QMimeType mime = ByName(info);
        const QIcon fallback = QFileIconProvider::icon(File);
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), fallback));
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info);  // folders, drives: from the name
        const QMimeType mime = ByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeType ByName(const QFileInfo& info) const {
        return database_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
    QMimeDatabase database_;
};

std::optional<QString> AskForFile(QFileDialog::AcceptMode mode, const QString& defaultExtension,
                                  const QString& filter, const QString& title, const QString& folder) {
    static NameOnlyIconProvider icons;  // the dialog does not own it
    QFileDialog dialog;  // no owner, like the message boxes
    dialog.setIconProvider(&icons);
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    if (!folder.isEmpty() && QDir(folder).exists()) dialog.setDirectory(folder);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(SuffixOf(defaultExtension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

FileKind FileKindOf(const QString& defaultExtension) {
    return SuffixOf(defaultExtension).compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0 ? FileKind::Backups
                                                                                              : FileKind::Exports;
}

QString Dialogs::StartFolder(FileKind kind) const {
    std::lock_guard<std::mutex> lock(foldersMutex_);
    return folders_[static_cast<int>(kind)];
}

void Dialogs::SetStartFolder(FileKind kind, const QString& folder) {
    std::lock_guard<std::mutex> lock(foldersMutex_);
    folders_[static_cast<int>(kind)] = folder;
}

void Dialogs::RememberFolderOf(const QString& defaultExtension, const QString& chosenFile) {
    SetStartFolder(FileKindOf(defaultExtension), QFileInfo(chosenFile).absolutePath());
}

// Opened in the folder of the last file of its kind; the file chosen is that folder from now on.
std::optional<QString> QtDialogs::AskInFolder(int mode, const QString& defaultExtension, const QString& filter,
                                              const QString& title) {
    const auto chosen = AskForFile(QFileDialog::AcceptMode(mode), defaultExtension, filter, title,
                                   StartFolder(FileKindOf(defaultExtension)));
    if (chosen) RememberFolderOf(defaultExtension, *chosen);
    return chosen;
}

std::optional<QString> QtDialogs::OpenFile(const QString& defaultExtension, const QString& filter,
                                           const QString& title) {
    return AskInFolder(QFileDialog::AcceptOpen, defaultExtension, filter, title);
}

std::optional<QString> QtDialogs::SaveFile(const QString& defaultExtension, const QString& filter,
                                           const QString& title) {
    return AskInFolder(QFileDialog::AcceptSave, defaultExtension, filter, title);
}

void QtDialogs::MessageBox(const QString& text, const QString& caption) {
    ShowOwnerlessBox(text, caption);
}

bool QtDialogs::Question(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No);
    // Enter picks No, and so does Escape, as No is the one button with a rejecting role.
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

int QtDialogs::Choose(const QString& text, const QString& caption, const QStringList& buttons, int defaultButton,
                      int cancelButton) {
    QMessageBox box(QMessageBox::NoIcon, caption, text);
    std::vector<QPushButton*> pressed;
    for (const QString& button : buttons) pressed.push_back(box.addButton(button, QMessageBox::ActionRole));
    if (defaultButton >= 0 && size_t(defaultButton) < pressed.size()) box.setDefaultButton(pressed[size_t(defaultButton)]);
    if (cancelButton >= 0 && size_t(cancelButton) < pressed.size()) box.setEscapeButton(pressed[size_t(cancelButton)]);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    for (size_t i = 0; i < pressed.size(); ++i)
        if (box.clickedButton() == pressed[i]) return int(i);
    return cancelButton;
}

void QtDialogs::ShowMessage(const QString& text) {
    ShowOwnerlessBox(text, QCoreApplication::applicationName());
}

void RecordingDialogs::MessageBox(const QString& text, const QString& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back({Kind::MessageBox, text, caption});
}

void RecordingDialogs::ShowMessage(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back({Kind::ShowMessage, text, QString()});
}

bool RecordingDialogs::Question(const QString& text, const QString& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the queue is checked, so an unscripted question still shows up in Taken().
    shown_.push_back({Kind::Question, text, caption});
    if (questionAnswers_.empty()) return false;
    const bool yes = questionAnswers_.front();
    questionAnswers_.pop_front();
    return yes;
}

void RecordingDialogs::AnswerQuestion(bool yes) {
    std::lock_guard<std::mutex> lock(mutex_);
    questionAnswers_.push_back(yes);
}

int RecordingDialogs::Choose(const QString& text, const QString& caption, const QStringList& buttons,
                             int defaultButton, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    choices_.push_back({text, caption, buttons});
    if (choiceAnswers_.empty()) return defaultButton;
    const int button = choiceAnswers_.front();
    choiceAnswers_.pop_front();
    return button;
}

void RecordingDialogs::AnswerChoice(int button) {
    std::lock_guard<std::mutex> lock(mutex_);
    choiceAnswers_.push_back(button);
}

std::vector<RecordingDialogs::Choice> RecordingDialogs::TakenChoices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Choice> taken;
    taken.swap(choices_);
    return taken;
}

std::vector<RecordingDialogs::Shown> RecordingDialogs::Taken() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Shown> taken;
    // Swapping under the lock empties the record in the same step, so a message from another
    // thread lands in this batch or the next, never in both.
    taken.swap(shown_);
    return taken;
}

size_t RecordingDialogs::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.size();
}

std::optional<QString> RecordingDialogs::OpenFile(const QString& defaultExtension, const QString& filter,
                                                  const QString& title) {
    return AnswerFile({false, defaultExtension, filter, title, StartFolder(FileKindOf(defaultExtension))});
}

std::optional<QString> RecordingDialogs::SaveFile(const QString& defaultExtension, const QString& filter,
                                                  const QString& title) {
    return AnswerFile({true, defaultExtension, filter, title, StartFolder(FileKindOf(defaultExtension))});
}

std::optional<QString> RecordingDialogs::AnswerFile(FileQuestion question) {
    const QString extension = question.defaultExtension;
    QString path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fileQuestions_.push_back(std::move(question));
        if (fileAnswers_.empty()) return std::nullopt;
        path = fileAnswers_.front();
        fileAnswers_.pop_front();
    }
    RememberFolderOf(extension, path);
    return path;
}

void RecordingDialogs::AnswerFileDialog(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileAnswers_.push_back(path);
}

std::vector<RecordingDialogs::FileQuestion> RecordingDialogs::TakenFileQuestions() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FileQuestion> taken;
    taken.swap(fileQuestions_);
    return taken;
}
