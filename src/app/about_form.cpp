/*
 * Fills six labels from one constant table, where each row pairs a caption per language with
 * pointers to the AboutInfo fields that follow it. Texts turns the table into strings and FormShow
 * puts them on the labels by position, so the row order and the label array must change together.
 * The language is asked again at each show, so a change made while the window is open appears at
 * the next show. The two link labels hand their address from kAboutInfo to the desktop's URL
 * handler.
 */
#include "about_form.h"

#include <QDesktopServices>
#include <QUrl>

#include "about_info.h"
#include "app_font.h"
#include "label_fit.h"

namespace {

constexpr int kEnglish = 1;

// One label: its fixed text in each language, then the maker's setting shown after it.
struct AboutLine {
    const char* chinese;
    const char* english;
    // A null member pointer means that nothing follows the caption, as in the two link rows.
    const char* AboutInfo::*chineseValue;
    const char* AboutInfo::*englishValue;
};

// In the order Label1, Label2, Label3, Label5, Label6, Label4.
constexpr AboutLine kAboutLines[] = {
    {"版本：", "Version：", &AboutInfo::version, &AboutInfo::version},
    {"技术支持电话：", "Support phone：", &AboutInfo::phone, &AboutInfo::phone},
    {"技术支持QQ：", "Support QQ：", &AboutInfo::messagingNumber, &AboutInfo::messagingNumber},
    {"官方网店：单击这里进入", "Web shop：click here to enter", nullptr, nullptr},
    {"公司网站：单击这里进入", "Web site：click here to enter", nullptr, nullptr},
    {"", "", &AboutInfo::ownerChinese, &AboutInfo::ownerEnglish},
};

}  // namespace

TForm2::TForm2(std::function<int()> language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      language_(std::move(language)) {
    // Creates the labels, so it must run before the fonts, styles and connections below touch
    // them.
    setupUi(this);
    setFont(AppFont(AppFontRole::AboutBase));
    for (QLabel* label : {Label1, Label2, Label3, Label4, static_cast<QLabel*>(Label5),
                          static_cast<QLabel*>(Label6)})
        label->setFont(AppFont(AppFontRole::Controls));
    for (ClickableLabel* link : {Label5, Label6}) {
        link->setStyleSheet(QStringLiteral("color: blue;"));
        link->setCursor(Qt::PointingHandCursor);
    }
    connect(Label5, &ClickableLabel::clicked, this, &TForm2::Label5Click);
    connect(Label6, &ClickableLabel::clicked, this, &TForm2::Label6Click);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(317, 224);
    move(737, 236);
}

// Texts(1) starts with "Version：V2.33"; its last entry is the owner line alone, because that row's
// captions are empty.
QStringList TForm2::Texts(int language) {
    const bool english = language == kEnglish;
    QStringList texts;
    for (const AboutLine& line : kAboutLines) {
        const auto value = english ? line.englishValue : line.chineseValue;
        texts << QString::fromUtf8(english ? line.english : line.chinese) +
                     QString::fromUtf8(value ? kAboutInfo.*value : "");
    }
    return texts;
}

// The labels are fitted last, once they hold the texts of the current language.
void TForm2::FormShow() {
    const QStringList texts = Texts(language_());
    QLabel* const labels[] = {Label1, Label2, Label3, Label5, Label6, Label4};
    for (int i = 0; i < texts.size(); ++i) labels[i]->setText(texts[i]);
    GrowLabelsToFitText(this);
}

void TForm2::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kAboutInfo.shopUrl))); }

void TForm2::Label6Click() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kAboutInfo.siteUrl))); }

void TForm2::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}
