/*
 * Fits labels to the font and language in use: the width fit starts from the geometry it stored on
 * each label at its first run, while the other two functions change only text, tooltip or indent.
 */
#include "label_fit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace {

constexpr const char* kDesignedGeometry = "designedGeometry";
constexpr int kCaptionGapPixels = 6;
constexpr int kRoomMarginPixels = 2;

// Each fit starts from the designed place, so a label that grew for a longer text shrinks back
// when the text gets shorter again (another language).
QRect DesignedGeometry(QLabel* label) {
    // The first call stores the geometry, so it must come before anything else resizes the label.
    const QVariant kept = label->property(kDesignedGeometry);
    if (kept.isValid()) return kept.toRect();
    label->setProperty(kDesignedGeometry, label->geometry());
    return label->geometry();
}

void GrowToFit(QLabel* label) {
    const QRect place = DesignedGeometry(label);
    const int needed = std::max(label->sizeHint().width(), place.width());
    // QRect::right() is left + width - 1, hence the + 1: left 100, width 50 and needed 70 give x =
    // 80, and the right edge stays at 149.
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(place.right() + 1 - needed, place.top(), needed, place.height());
    else
        label->setGeometry(place.left(), place.top(), needed, place.height());
}

}  // namespace

void GrowLabelsToFitText(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) GrowToFit(label);
}

void ShowWordingInRoom(QLabel* label, const QString& text) {
    label->setToolTip(text);
    const QWidget* group = label->parentWidget();
    // A group 200 wide with the label at x = 120 leaves 78 pixels.
    const int room = (group ? group->width() : label->width()) - label->x() - kRoomMarginPixels;
    const QFontMetrics metrics(label->font());
    label->setText(metrics.horizontalAdvance(text) <= room ? text : metrics.elidedText(text, Qt::ElideRight, room));
}

void GapAfterCaptions(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!(label->alignment() & Qt::AlignRight)) continue;
        // -1 gives the label back Qt's own indent once its text no longer ends in ":".
        label->setIndent(label->text().endsWith(QLatin1Char(':')) ? kCaptionGapPixels : -1);
    }
}
