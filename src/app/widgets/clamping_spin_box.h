#pragma once
// A spin box that takes a typed number above its maximum as the maximum, and says so, rather than
// refusing the keystroke that made it too large: "50" in a box of at most 20 would otherwise stay
// "5" without a word.

#include <QSpinBox>

class ClampingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ClampingSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    // After the operator's text has been taken as the maximum.
    void clampedToMaximum(int asked, int maximum);

private:
    mutable int clampedFrom_ = 0;  // set by fixup, which Qt declares const
};
