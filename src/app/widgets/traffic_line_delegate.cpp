#include "widgets/traffic_line_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

// Only what a log line shows: the row's background (selected or not) and its text in its colour.
// A text longer than the row runs off the right edge, where the view's scroll bar reaches it.
void TrafficLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QColor colour = selected                ? option.palette.color(group, QPalette::HighlightedText)
                          : foreground.isValid() ? foreground.value<QBrush>().color()
                                                 : option.palette.color(group, QPalette::Text);
    const QStaticText& text = LaidOut(index.data(Qt::DisplayRole).toString(), option.font);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const QPointF at(area.left(), area.top() + (area.height() - text.size().height()) / 2.0);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(colour);
    painter->drawStaticText(at, text);
    painter->restore();
}

const QStaticText& TrafficLineDelegate::LaidOut(const QString& text, const QFont& font) const {
    if (font != laidOutFont_) {
        // The view's font changed: every line is laid out anew.
        laidOut_.clear();
        laidOutFont_ = font;
    }
    if (QStaticText* known = laidOut_.object(text)) return *known;
    auto* laid = new QStaticText(text);
    laid->setTextFormat(Qt::PlainText);
    laid->setPerformanceHint(QStaticText::AggressiveCaching);
    laid->prepare(QTransform(), font);
    laidOut_.insert(text, laid);  // a cost of 1 is always taken: the cache owns it from here
    return *laid;
}
