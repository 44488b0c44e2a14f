#pragma once
// The traffic log's own window ("通讯记录"): the lines, newest at the bottom, a filter for errors
// only, a pause that freezes the view while the log goes on, and "保存" to a text file.

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "session/traffic_log.h"
#include "widgets/traffic_log_model.h"

class Dialogs;

class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLog& log, Dialogs& dialogs, QWidget* parent = nullptr);

    QListView* View = nullptr;
    QCheckBox* ErrorsOnly = nullptr;
    QPushButton* PauseButton = nullptr;
    QPushButton* SaveButton = nullptr;

    // Where the log was taken, for the first line of a saved log ("端口 /dev/pts/3，9600 8N1，…").
    void SetSessionDescription(std::function<QString()> describe) { describeSession_ = std::move(describe); }

    // The log has `added` new lines at its end.
    void Appended(size_t added);
    // The lines waiting since the last showing go into the view now.
    void ShowWaitingLines();
    // The lines the window shows, oldest first, as their texts; unless paused, lines still
    // waiting to be shown are shown first.
    QStringList ShownTexts();
    // What the save button does once a path is chosen; false (with a message) when it fails.
    bool SaveTo(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Shows(const TrafficLine& line) const;
    bool Live() const;
    void Rebuild();
    void ShowTexts();
    void Save();
    void PauseToggled(bool paused);
    QString SavedHeader() const;

    TrafficLog& log_;
    Dialogs& dialogs_;
    TrafficLogModel model_;
    std::function<QString()> describeSession_;
    // New lines are shown a few times a second, not one by one: each showing repaints the view.
    QTimer showTimer_;
    QElapsedTimer lastShown_;  // since new lines were last put into the view
    uint64_t shownUpTo_ = 0;  // the log's Taken() when the view last took its new lines
};
