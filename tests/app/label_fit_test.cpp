// Labels of a window with tab pages fitted page by page: at start those outside the pages and
// those of the page shown, every other page's when it is first made current, all of them at a
// choice of language, and again from their designed places when their texts change.

#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/label_fit.h"

namespace {

// Each label is designed 4 px wide, far too narrow for its text.
constexpr int kDesignedWidth = 4;

struct Window {
    QWidget root;
    QLabel* outside = new QLabel(QStringLiteral("Outside the pages"), &root);
    QTabWidget* pages = new QTabWidget(&root);
    std::vector<QLabel*> onPage;  // one right-aligned caption on each page

    Window() {
        outside->setGeometry(10, 5, kDesignedWidth, 16);
        pages->setGeometry(0, 30, 400, 200);
        for (const char* name : {"First", "Second", "Third"}) {
            auto* page = new QWidget;
            auto* label = new QLabel(QStringLiteral("Caption of the page %1:").arg(QLatin1String(name)), page);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(200, 10, kDesignedWidth, 16);
            onPage.push_back(label);
            pages->addTab(page, QString::fromLatin1(name));
        }
        pages->setCurrentIndex(1);
    }
    std::vector<bool> Fitted() const {
        std::vector<bool> fitted{Fits(outside)};
        for (const QLabel* label : onPage) fitted.push_back(Fits(label));
        return fitted;
    }
    static bool Fits(const QLabel* label) {
        if (label->width() < label->sizeHint().width()) return false;
        // A right-aligned caption grows to the left: it still ends where it was designed to.
        if (label->alignment() & Qt::AlignRight) {
            EXPECT_EQ(label->geometry().right(), 200 + kDesignedWidth - 1);
        } else {
            EXPECT_EQ(label->x(), 10);
        }
        return true;
    }
};

struct FitCase {
    const char* name;
    std::function<void(Window&, PageLabelFit&)> then;
    std::vector<bool> fitted;  // the label outside, then those of pages 0, 1 and 2
};

class PageByPage : public ::testing::TestWithParam<FitCase> {};

TEST_P(PageByPage, EachLabelFitsOnceItsPageIsShown) {
    Window window;
    auto* fit = new PageLabelFit(&window.root, window.pages);
    GetParam().then(window, *fit);
    EXPECT_EQ(window.Fitted(), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageByPage,
    ::testing::Values(
        FitCase{"AtStartTheShownPageAndWhatIsOutsideThePages", [](Window&, PageLabelFit&) {},
                {true, false, true, false}},
        FitCase{"APageMadeCurrent", [](Window& w, PageLabelFit&) { w.pages->setCurrentIndex(2); },
                {true, false, true, true}},
        FitCase{"EveryPageThatWaited", [](Window&, PageLabelFit& fit) { fit.FitWaitingPages(); },
                {true, true, true, true}},
        FitCase{"LongerTextsOnEveryPage",
                [](Window& w, PageLabelFit& fit) {
                    w.pages->setCurrentIndex(0);
                    for (QLabel* label : w.onPage) label->setText(label->text() + QStringLiteral(" and much more"));
                    fit.FitEveryPage();
                },
                {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fitted from its designed place each time: a shorter text gives the room back.
TEST(PageLabelFit, AShorterTextShrinksBackToTheDesignedPlace) {
    Window window;
    auto* fit = new PageLabelFit(&window.root, window.pages);
    window.onPage[1]->setText(QString());
    fit->FitEveryPage();
    EXPECT_EQ(window.onPage[1]->geometry(), QRect(200, 10, kDesignedWidth, 16));
}

}  // namespace
