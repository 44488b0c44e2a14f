#pragma once
// A page of the main window's tabs. Made without a parent, it is given the window's font from the
// start: placed under its tab widget it then changes no font, and its fields are not laid out
// again (nor their drop-down lists made) before the window is first shown.

#include <QWidget>

#include "widgets/app_font.h"

class FormPage : public QWidget {
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr) : QWidget(parent) { setFont(AppFont(AppFontRole::Controls)); }
};
