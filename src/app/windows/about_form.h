#pragma once
// The About window: version, the maker's support lines and two web links.

#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void FormShow();
    void Label5Click();
    void Label6Click();

    // The six label texts in the order Label1, Label2, Label3, Label5, Label6, Label4, in the
    // language installed now.
    static QStringList Texts();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The labels, made by the form file; reached from outside by their names (findChild).
    std::unique_ptr<Ui::TForm2> ui_;
};
