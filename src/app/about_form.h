#pragma once
// The About window: version, the maker's support lines and two web links.

#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui_about_form.h"

class TForm2 : public QWidget, public Ui::TForm2 {
    Q_OBJECT
public:
    // language() gives the message language at each show: 1 English, anything else Chinese.
    explicit TForm2(std::function<int()> language = [] { return 0; }, QWidget* parent = nullptr);

    void FormShow();
    void Label5Click();
    void Label6Click();

    // The six label texts in the order Label1, Label2, Label3, Label5, Label6, Label4.
    static QStringList Texts(int language);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<int()> language_;
};
