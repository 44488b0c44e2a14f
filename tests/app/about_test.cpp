// The About window: shown once and modeless from "关于", its texts, its links.

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "form_controls.h"
#include "windows/about_form.h"
#include "windows/about_info.h"
#include "dialogs.h"
#include "spy_form.h"
#include "test_context.h"

namespace {

// Opens the About window through the main window's menu actions and checks its texts, place and
// links. The fixture attaches one ready TForm2 to a shown SpyForm, while the on-demand test
// attaches a function that makes the window when asked. N3 shows the window, and English1 and N6
// switch the language of both windows. The chosen language outlives a test, so a test that
// switches to English must end with N6. LinkCatcher receives the links in place of the desktop's
// browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices finds this method by its name at run time, so it must stay invokable, take
    // one QUrl and match the string given to setUrlHandler.
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }
};

class AboutWindow : public ::testing::Test {
protected:
    void SetUp() override {
        main.AttachAboutForm(&about);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        // Drops whatever showing the window recorded, so that a test's own TakeCalls holds just
        // what the test caused.
        main.TakeCalls();
    }

    TestContext objects;
    RecordingDialogs dialogs;
    SpyForm main{objects.context, dialogs};
    // Members are destroyed in reverse order, so this window goes before the main window that was
    // given its address.
    TForm2 about;
};

int VisibleAboutWindows() {
    int count = 0;
    // Searches the whole application rather than the fixture, so a second window made by mistake
    // is counted too. A hidden one is not.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("TForm2") && window->isVisible()) ++count;
    return count;
}

TEST_F(AboutWindow, ChosenTwiceShowsOneModelessWindowAndTheMainWindowStaysUsable) {
    EXPECT_FALSE(about.isVisible());
    main.findChild<QAction*>("N3")->trigger();
    main.findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(VisibleAboutWindows(), 1);
    EXPECT_FALSE(about.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(main.findChild<QPushButton*>("Button9"), Qt::LeftButton);
    // The exact list shows that Button9 still reaches its handler while About is open, and that
    // the two menu actions recorded nothing.
    EXPECT_EQ(main.TakeCalls(), std::vector<std::string>{"Button9Click"});
}

// The program makes the window when it is first asked for, after a change of language too.
TEST(AboutWindowMadeOnDemand, IsMadeOnceAtTheFirstAskInTheWindowsLanguage) {
    TestContext objects;
    RecordingDialogs dialogs;
    SpyForm main{objects.context, dialogs};
    std::unique_ptr<TForm2> made;
    int makes = 0;
    main.AttachAboutForm([&] {
        // Counts the asks, not the windows made. Two triggers with a count of 1 therefore mean
        // that the main window keeps the pointer from the first ask.
        ++makes;
        if (!made) made = std::make_unique<TForm2>();
        return made.get();
    });
    main.show();
    main.findChild<QAction*>("English1")->trigger();
    EXPECT_EQ(makes, 0) << "nothing made before it is asked for";
    main.findChild<QAction*>("N3")->trigger();
    main.findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(makes, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_NE(made->windowTitle(), "软件信息");
    EXPECT_EQ(VisibleAboutWindows(), 1);
    main.findChild<QAction*>("N6")->trigger();  // back to Chinese for the tests after this one
    EXPECT_EQ(made->windowTitle(), "软件信息");
    made.reset();  // before the main window, as in the program
}

TEST_F(AboutWindow, FixedSizeCloseOnlyAtItsPlace) {
    EXPECT_EQ(about.windowTitle(), "软件信息");
    EXPECT_EQ(about.size(), QSize(317, 224));
    // Equal limits are what keep the operator from resizing the window; the size check alone would
    // not show that.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_EQ(about.pos(), QPoint(737, 236));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Closing About must not count towards Qt's quitting when the last window closes.
    EXPECT_FALSE(about.testAttribute(Qt::WA_QuitOnClose));
    const std::pair<QLabel*, QPoint> places[] = {{about.findChild<QLabel*>("Label1"), {31, 15}},
                                                 {about.findChild<QLabel*>("Label2"), {31, 43}},
                                                 {about.findChild<QLabel*>("Label3"), {31, 73}},
                                                 {about.findChild<ClickableLabel*>("Label5"), {31, 102}},
                                                 {about.findChild<ClickableLabel*>("Label6"), {32, 132}},
                                                 {about.findChild<QLabel*>("Label4"), {31, 170}}};
    for (const auto& [label, place] : places) EXPECT_EQ(label->pos(), place);
}

// Lists the labels from top to bottom, which puts Label4 last. The result is compared with
// TForm2::Texts() position by position, so both must keep the same order.
QStringList Shown(const TForm2& about) {
    return {about.findChild<QLabel*>("Label1")->text(),         about.findChild<QLabel*>("Label2")->text(),
            about.findChild<QLabel*>("Label3")->text(),         about.findChild<ClickableLabel*>("Label5")->text(),
            about.findChild<ClickableLabel*>("Label6")->text(), about.findChild<QLabel*>("Label4")->text()};
}

TEST_F(AboutWindow, EachShowSetsTheTextsInTheChosenLanguage) {
    main.findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(Shown(about), TForm2::Texts());
    // Texts() could be wrong in the same way as the labels, so some texts are also checked against
    // fixed words.
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), "版本：V2.33");
    EXPECT_TRUE(about.findChild<ClickableLabel*>("Label5")->text().endsWith("单击这里进入"));
    EXPECT_TRUE(about.findChild<QLabel*>("Label2")->text().contains(kAboutInfo.phone));

    // Spoils a label and closes the window, so the language changes while it is hidden. The next
    // show must bring all six texts up to date.
    about.findChild<QLabel*>("Label1")->setText("changed");
    about.close();
    main.findChild<QAction*>("English1")->trigger();
    main.findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(Shown(about), TForm2::Texts());
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), "Version: V2.33");
    EXPECT_TRUE(about.findChild<ClickableLabel*>("Label6")->text().endsWith("click here to enter"));
    EXPECT_EQ(about.windowTitle(), "Software info");

    // An open About window follows a switch at once.
    main.findChild<QAction*>("N6")->trigger();
    // The switch just made also leaves the program in Chinese, which the title checks of other
    // tests expect.
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), "版本：V2.33");
    EXPECT_EQ(about.windowTitle(), "软件信息");
}

TEST_F(AboutWindow, LinkLabelsOpenTheShopAndTheSite) {
    LinkCatcher catcher;
    // The handler covers the https scheme alone, so both links must use it to be caught here.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    main.findChild<QAction*>("N3")->trigger();
    QTest::mouseClick(about.findChild<ClickableLabel*>("Label5"), Qt::LeftButton);
    QTest::mouseClick(about.findChild<ClickableLabel*>("Label6"), Qt::LeftButton);
    // A plain label is clicked as well and must add nothing to the list of opened links.
    QTest::mouseClick(about.findChild<QLabel*>("Label1"), Qt::LeftButton);
    // The handler holds for the whole process, so it is removed before the catcher goes out of
    // scope.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(kAboutInfo.shopUrl), QUrl(kAboutInfo.siteUrl)}));
}

}  // namespace

#include "about_test.moc"
