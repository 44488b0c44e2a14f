#pragma once
// The two ways the program speaks to the operator: a system-modal message box (requests,
// replies, transactions, backup files) and a simple message (port messages).
// The window uses QtDialogs; tests install RecordingDialogs and read what would have been shown.

#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// Which folder a file dialog opens in: backups (*.ini) and exports (CSV, pictures, logs) each
// open where the last file of their kind was chosen.
enum class FileKind { Backups, Exports };
FileKind FileKindOf(const QString& defaultExtension);

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The folder a file dialog of `kind` opens in; empty: the platform's choice. Kept by paraset.ini.
    QString StartFolder(FileKind kind) const;
    void SetStartFolder(FileKind kind, const QString& folder);
    // After a file was chosen: its folder is where the next dialog of its kind opens.
    void RememberFolderOf(const QString& defaultExtension, const QString& chosenFile);

    // No owner, on top, OK button, no icon. Returns when the operator has closed it.
    virtual void MessageBox(const QString& text, const QString& caption) = 0;
    // The platform's simple message: no caption of its own.
    virtual void ShowMessage(const QString& text) = 0;
    // A question the operator answers with Yes or No, shown like MessageBox; true for Yes.
    virtual bool Question(const QString& text, const QString& caption) = 0;
    // A question with buttons of its own, shown like MessageBox: the index of the button pressed,
    // `cancelButton` when the box was closed otherwise. `defaultButton` is the one Enter presses.
    virtual int Choose(const QString& text, const QString& caption, const QStringList& buttons, int defaultButton,
                       int cancelButton) = 0;
    // The open and save file dialogs: the chosen path, or nothing when the operator cancelled.
    // The default extension is given as "*.ini" and the filter in Qt's form, "ini files (*.ini)";
    // the title says what the file is for ("保存参数备份"), in the window's language.
    virtual std::optional<QString> OpenFile(const QString& defaultExtension, const QString& filter,
                                            const QString& title = QString()) = 0;
    virtual std::optional<QString> SaveFile(const QString& defaultExtension, const QString& filter,
                                            const QString& title = QString()) = 0;

private:
    mutable std::mutex foldersMutex_;
    QString folders_[2];
};

class QtDialogs : public Dialogs {
public:
    void MessageBox(const QString& text, const QString& caption) override;
    void ShowMessage(const QString& text) override;
    bool Question(const QString& text, const QString& caption) override;  // No is the default button
    int Choose(const QString& text, const QString& caption, const QStringList& buttons, int defaultButton,
               int cancelButton) override;
    // A name typed without an extension gets the default one; the chosen file need not exist,
    // and replacing one is not asked about.
    std::optional<QString> OpenFile(const QString& defaultExtension, const QString& filter,
                                    const QString& title = QString()) override;
    std::optional<QString> SaveFile(const QString& defaultExtension, const QString& filter,
                                    const QString& title = QString()) override;
private:
    // `mode` is a QFileDialog::AcceptMode: this header stays free of the dialog's.
    std::optional<QString> AskInFolder(int mode, const QString& defaultExtension, const QString& filter,
                                       const QString& title);
};

class RecordingDialogs : public Dialogs {
public:
    enum class Kind { MessageBox, ShowMessage, Question };
    struct Shown {
        Kind kind;
        QString text;
        QString caption;
    };
    void MessageBox(const QString& text, const QString& caption) override;
    void ShowMessage(const QString& text) override;
    // Recorded like a message box; answered with the scripted answers in turn, then with No.
    bool Question(const QString& text, const QString& caption) override;
    void AnswerQuestion(bool yes);
    // Kept apart from Taken(); answered with the scripted choices in turn, then with the default button.
    struct Choice {
        QString text;
        QString caption;
        QStringList buttons;
    };
    int Choose(const QString& text, const QString& caption, const QStringList& buttons, int defaultButton,
               int cancelButton) override;
    void AnswerChoice(int button);
    std::vector<Choice> TakenChoices();
    std::vector<Shown> Taken();  // what was shown since the last call, oldest first
    size_t Count() const;

    // File dialogs answer with the scripted paths in turn, then as if cancelled.
    struct FileQuestion {
        bool save;
        QString defaultExtension;
        QString filter;
        QString title;
        QString folder;  // where the dialog would have opened
    };
    std::optional<QString> OpenFile(const QString& defaultExtension, const QString& filter,
                                    const QString& title = QString()) override;
    std::optional<QString> SaveFile(const QString& defaultExtension, const QString& filter,
                                    const QString& title = QString()) override;
    void AnswerFileDialog(const QString& path);
    std::vector<FileQuestion> TakenFileQuestions();  // the file dialogs shown since the last call

private:
    std::optional<QString> AnswerFile(FileQuestion question);

    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    std::deque<QString> fileAnswers_;
    std::deque<bool> questionAnswers_;
    std::deque<int> choiceAnswers_;
    std::vector<Choice> choices_;
    std::vector<FileQuestion> fileQuestions_;
};
