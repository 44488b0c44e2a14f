#pragma once
// What the operator modules loaded into the program (LD_PRELOAD) share: finding a shown window and
// opening the port named by VELTRO9_BENCH_PORT at 115200 baud, as a hand does in the main window.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace veltro9::bench {

inline constexpr int kOperatorRetryMs = 50;

inline QWidget* ShownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
    return nullptr;
}

inline void OpenPortAt115200(QWidget* mainWindow) {
    constexpr int kBaud115200Item = 4;
    auto* baud = mainWindow->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    baud->setCurrentIndex(kBaud115200Item);
    QMetaObject::invokeMethod(baud, "operatorChanged");
    auto* portBox = mainWindow->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const QString port = qEnvironmentVariable("VELTRO9_BENCH_PORT");
    portBox->setCurrentIndex(-1);
    portBox->lineEdit()->setText(port);
    emit portBox->lineEdit()->textEdited(port);
    mainWindow->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
}

}  // namespace veltro9::bench
