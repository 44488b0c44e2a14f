#pragma once
// The traffic log's own window ("通讯记录"): the lines, newest at the bottom, a filter for errors
// only, a pause that freezes the view while the log goes on, and "保存" to a text file.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "traffic_log.h"

class Dialogs;

class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLog& log, Dialogs& dialogs, QWidget* parent = nullptr);

    QPlainTextEdit* View = nullptr;
    QCheckBox* ErrorsOnly = nullptr;
    QPushButton* PauseButton = nullptr;
    QPushButton* SaveButton = nullptr;

    // The log has `added` new lines at its end.
    void Appended(size_t added);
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

    TrafficLog& log_;
    Dialogs& dialogs_;
};
