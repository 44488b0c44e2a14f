#include "widgets/tab_fit.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// Beside a name at least this much stays, so that neighbouring names never run together.
constexpr int kLeastSpace = 6;
// The selected tab is drawn a little wider than the others.
constexpr int kSelectedTabMargin = 4;

// The application's style, but for the space beside a tab's name on the bars it is set on.
class FittingTabStyle : public QProxyStyle {
public:
    // The base is a fresh one of the application's style: the proxy owns and deletes its base.
    FittingTabStyle() : QProxyStyle(QApplication::style()->name()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        const auto* bar = qobject_cast<const QTabBar*>(widget);
        if (metric != PM_TabBarTabHSpace || !bar || bar->count() == 0 || !bar->parentWidget()) return base;
        const int names = NamesWidth(*bar);
        const int room = bar->parentWidget()->width() - kSelectedTabMargin;
        return std::clamp((room - names) / bar->count(), std::min(kLeastSpace, base), base);
    }

private:
    // The style is asked for every tab of every layout of the bar: the names are measured again
    // only when they or the bar's font changed.
    int NamesWidth(const QTabBar& bar) const {
        QStringList names;
        for (int i = 0; i < bar.count(); ++i) names << bar.tabText(i);
        if (names != measuredNames_ || bar.font() != measuredFont_) {
            measuredNames_ = names;
            measuredFont_ = bar.font();
            measuredWidth_ = 0;
            for (const QString& name : names)
                measuredWidth_ += bar.fontMetrics().size(Qt::TextShowMnemonic, name).width();
        }
        return measuredWidth_;
    }

    mutable QStringList measuredNames_;
    mutable QFont measuredFont_;
    mutable int measuredWidth_ = 0;
};

}  // namespace

void FitTabsToWidth(QTabWidget* tabs) {
    QTabBar* bar = tabs->tabBar();
    auto* style = new FittingTabStyle;
    style->setParent(bar);
    bar->setStyle(style);
    bar->setUsesScrollButtons(true);
}
