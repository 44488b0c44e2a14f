// Tabs fitted to their widget's width: names that fit keep the style's spacing, names a little too
// wide fit by narrower spacing, names far too wide still scroll, whole. The widths are measured on
// an unfitted twin, so the cases hold for whatever font the machine has.

#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "widgets/tab_fit.h"

namespace {

const QStringList kNames = {"Motor control", "Motor params", "System params", "PID params", "Comm params"};

std::unique_ptr<QTabWidget> TabsOf(int width) {
    auto tabs = std::make_unique<QTabWidget>();
    for (const QString& name : kNames) tabs->addTab(new QWidget, name);
    tabs->setFixedWidth(width);
    tabs->show();
    return tabs;
}

int TabsWidth(const QTabWidget& tabs) {
    const QTabBar* bar = tabs.tabBar();
    int width = 0;
    for (int i = 0; i < bar->count(); ++i) width += bar->tabRect(i).width();
    return width;
}

std::vector<int> TabWidths(const QTabWidget& tabs) {
    std::vector<int> widths;
    for (int i = 0; i < tabs.count(); ++i) widths.push_back(tabs.tabBar()->tabRect(i).width());
    return widths;
}

int NamesWidth(const QTabWidget& tabs) {
    int width = 0;
    for (int i = 0; i < tabs.count(); ++i)
        width += tabs.tabBar()->fontMetrics().size(Qt::TextShowMnemonic, tabs.tabText(i)).width();
    return width;
}

struct FitCase {
    const char* name;
    int roomBeyondTabs;  // the widget's width less the unfitted tabs' width
    bool fits;
};

class TabFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(TabFit, EveryTabShowsWholeWhenTheNamesCanFit) {
    const int natural = TabsWidth(*TabsOf(2000));
    const int width = natural + GetParam().roomBeyondTabs;
    auto unfitted = TabsOf(width);
    auto fitted = TabsOf(width);
    FitTabsToWidth(fitted.get());
    if (GetParam().roomBeyondTabs >= 0) {
        EXPECT_EQ(TabWidths(*fitted), TabWidths(*unfitted));  // the style's own spacing is kept
        return;
    }
    EXPECT_EQ(TabsWidth(*fitted) <= width, GetParam().fits) << TabsWidth(*fitted) << " in " << width;
    for (int i = 0; i < fitted->count(); ++i) {
        const int name = fitted->tabBar()->fontMetrics().size(Qt::TextShowMnemonic, fitted->tabText(i)).width();
        EXPECT_GT(fitted->tabBar()->tabRect(i).width(), name) << "no name is cut: " << fitted->tabText(i).toStdString();
    }
    EXPECT_LT(TabsWidth(*fitted), TabsWidth(*unfitted));
    if (!GetParam().fits) {
        EXPECT_GE(TabsWidth(*fitted), NamesWidth(*fitted));
    }
}

// New names (another language) are measured anew: longer ones still show whole.
TEST(TabFitRenamed, LongerNamesStillShowWhole) {
    QStringList longer;
    for (const QString& name : kNames) longer << name + QStringLiteral(" here");
    auto renamed = TabsOf(2000);
    for (int i = 0; i < renamed->count(); ++i) renamed->setTabText(i, longer[i]);
    const int width = TabsWidth(*renamed) - 30;
    auto fitted = TabsOf(width);
    FitTabsToWidth(fitted.get());
    ASSERT_LE(TabsWidth(*fitted), width);  // measured with the short names
    for (int i = 0; i < fitted->count(); ++i) fitted->setTabText(i, longer[i]);
    EXPECT_LE(TabsWidth(*fitted), width);
    for (int i = 0; i < fitted->count(); ++i) {
        const int name = fitted->tabBar()->fontMetrics().size(Qt::TextShowMnemonic, fitted->tabText(i)).width();
        EXPECT_GT(fitted->tabBar()->tabRect(i).width(), name) << fitted->tabText(i).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TabFit,
                         ::testing::Values(FitCase{"Room", 40, true},
                                           FitCase{"ALittleShort", -30, true}, FitCase{"FarTooShort", -400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
