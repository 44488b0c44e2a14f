#include "widgets/clamping_spin_box.h"

namespace {
// The typed digits without the suffix and prefix; 0 when they are no whole number.
int TypedNumber(const QSpinBox& box, const QString& input) {
    QString digits = input;
    if (!box.suffix().isEmpty() && digits.endsWith(box.suffix())) digits.chop(box.suffix().size());
    if (!box.prefix().isEmpty() && digits.startsWith(box.prefix())) digits.remove(0, box.prefix().size());
    bool number = false;
    const int value = digits.trimmed().toInt(&number);
    return number ? value : 0;
}
}  // namespace

ClampingSpinBox::ClampingSpinBox(QWidget* parent) : QSpinBox(parent) {
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (clampedFrom_ == 0) return;
        const int asked = clampedFrom_;
        clampedFrom_ = 0;
        emit clampedToMaximum(asked, maximum());
    });
}

QValidator::State ClampingSpinBox::validate(QString& input, int& pos) const {
    // Too large is kept while typing, so that the operator sees what was typed until it is taken.
    if (TypedNumber(*this, input) > maximum()) return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

void ClampingSpinBox::fixup(QString& input) const {
    const int typed = TypedNumber(*this, input);
    if (typed > maximum()) {
        clampedFrom_ = typed;
        input = prefix() + locale().toString(maximum()) + suffix();
        return;
    }
    QSpinBox::fixup(input);
}
