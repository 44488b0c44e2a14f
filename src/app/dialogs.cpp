#include "dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

void ShowOwnerlessBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void QtDialogs::MessageBox(const QString& text, const QString& caption) {
    ShowOwnerlessBox(text, caption);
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

std::vector<RecordingDialogs::Shown> RecordingDialogs::Taken() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Shown> taken;
    taken.swap(shown_);
    return taken;
}

size_t RecordingDialogs::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.size();
}
