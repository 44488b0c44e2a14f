#pragma once
// The two ways the program speaks to the operator: a system-modal message box (requests,
// replies, transactions, backup files) and a simple message (port and worker-thread messages).
// The window uses QtDialogs; tests install RecordingDialogs and read what would have been shown.

#include <QString>
#include <mutex>
#include <vector>

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // No owner, on top, OK button, no icon. Returns when the operator has closed it.
    virtual void MessageBox(const QString& text, const QString& caption) = 0;
    // The platform's simple message: no caption of its own.
    virtual void ShowMessage(const QString& text) = 0;
};

class QtDialogs : public Dialogs {
public:
    void MessageBox(const QString& text, const QString& caption) override;
    void ShowMessage(const QString& text) override;
};

class RecordingDialogs : public Dialogs {
public:
    enum class Kind { MessageBox, ShowMessage };
    struct Shown {
        Kind kind;
        QString text;
        QString caption;
    };
    void MessageBox(const QString& text, const QString& caption) override;
    void ShowMessage(const QString& text) override;
    std::vector<Shown> Taken();  // what was shown since the last call, oldest first
    size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};
