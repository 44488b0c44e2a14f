#pragma once
// Draws a line of the traffic log from its text laid out once: the log's window redraws the lines
// on screen whenever new ones come, and laying each out anew every time was most of its cost.

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

class TrafficLineDelegate : public QStyledItemDelegate {
public:
    // More than a screenful, so that scrolling back and forth finds them laid out.
    static constexpr int kLaidOutLines = 400;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& LaidOut(const QString& text, const QFont& font) const;

    mutable QCache<QString, QStaticText> laidOut_{kLaidOutLines};
    mutable QFont laidOutFont_;
};
