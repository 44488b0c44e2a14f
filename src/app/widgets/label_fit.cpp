#include "widgets/label_fit.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QStringList>
#include <QVariant>

namespace {

constexpr const char* kDesignedGeometry = "designedGeometry";
constexpr int kCaptionGapPixels = 6;
constexpr int kRoomMarginPixels = 3;  // clear of the group's frame
// What a wording label was last given: the text it shows for a wording, in which room and font.
constexpr const char* kShownWording = "shownWording";
constexpr const char* kWordingRoom = "wordingRoom";
constexpr const char* kWordingFont = "wordingFont";
constexpr char16_t kLengthVariantSeparator = 0x9C;

// Each fit starts from the designed place, so a label that grew for a longer text shrinks back
// when the text gets shorter again (another language).
QRect DesignedGeometry(QLabel* label) {
    const QVariant kept = label->property(kDesignedGeometry);
    if (kept.isValid()) return kept.toRect();
    label->setProperty(kDesignedGeometry, label->geometry());
    return label->geometry();
}

void GrowToFit(QLabel* label) {
    const QRect place = DesignedGeometry(label);
    const int needed = std::max(label->sizeHint().width(), place.width());
    if (label->alignment() & Qt::AlignRight)
        label->setGeometry(place.right() + 1 - needed, place.top(), needed, place.height());
    else
        label->setGeometry(place.left(), place.top(), needed, place.height());
}

}  // namespace

void GrowLabelsToFitText(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) GrowToFit(label);
}

PageLabelFit::PageLabelFit(QWidget* root, QTabWidget* pages)
    : QObject(pages), root_(root), pages_(pages), waiting_(size_t(pages->count()), true) {
    std::vector<QWidget*> later;
    for (int i = 0; i < pages_->count(); ++i)
        if (i != pages_->currentIndex()) later.push_back(pages_->widget(i));
    for (QLabel* label : root_->findChildren<QLabel*>()) {
        const bool onLaterPage = std::any_of(later.begin(), later.end(),
                                             [label](const QWidget* page) { return page->isAncestorOf(label); });
        if (!onLaterPage) GrowToFit(label);
    }
    if (pages_->currentIndex() >= 0) waiting_[size_t(pages_->currentIndex())] = false;
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { FitPage(index); });
}

void PageLabelFit::FitPage(int index) {
    if (index < 0 || size_t(index) >= waiting_.size() || !waiting_[size_t(index)]) return;
    waiting_[size_t(index)] = false;
    GrowLabelsToFitText(pages_->widget(index));
}

void PageLabelFit::FitWaitingPages() {
    for (int i = 0; i < int(waiting_.size()); ++i) FitPage(i);
}

void PageLabelFit::FitEveryPage() {
    GrowLabelsToFitText(root_);
    waiting_.assign(waiting_.size(), false);
}

void ShowWordingInRoom(QLabel* label, const QString& text) {
    const QWidget* group = label->parentWidget();
    const int room = (group ? group->width() : label->width()) - label->x() - kRoomMarginPixels;
    // The same wording in the same room and font shows the same: measured again, it would shape
    // the text anew for every live-status reply.
    const QStringList forms = text.split(QChar(kLengthVariantSeparator));
    const QString& full = forms.constFirst();
    if (label->toolTip() == full && label->property(kWordingRoom).toInt() == room &&
        label->property(kWordingFont).value<QFont>() == label->font() &&
        label->property(kShownWording).toString() == label->text())
        return;
    label->setToolTip(full);
    // A screen reader says the full wording, not the short or cut one the label shows.
    label->setAccessibleName(full);
    const QFontMetrics metrics(label->font());
    const auto fits = std::find_if(forms.cbegin(), forms.cend(),
                                   [&](const QString& form) { return metrics.horizontalAdvance(form) <= room; });
    label->setText(fits != forms.cend() ? *fits : metrics.elidedText(forms.constLast(), Qt::ElideRight, room));
    label->setProperty(kShownWording, label->text());
    label->setProperty(kWordingRoom, room);
    label->setProperty(kWordingFont, label->font());
}

void GapAfterCaptions(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!(label->alignment() & Qt::AlignRight)) continue;
        label->setIndent(label->text().endsWith(QLatin1Char(':')) ? kCaptionGapPixels : -1);
    }
}
