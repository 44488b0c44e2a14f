#include "label_fit.h"

#include <QLabel>

namespace {

void GrowToFit(QLabel* label) {
    const int needed = label->sizeHint().width();
    const QRect place = label->geometry();
    if (needed <= place.width()) return;
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(place.right() + 1 - needed, place.top(), needed, place.height());
    else
        label->setGeometry(place.left(), place.top(), needed, place.height());
}

}  // namespace

void GrowLabelsToFitText(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) GrowToFit(label);
}
