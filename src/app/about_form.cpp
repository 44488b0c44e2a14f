#include "about_form.h"

#include <QDesktopServices>
#include <QUrl>

#include "about_info.h"
#include "app_font.h"
#include "label_fit.h"

namespace {

constexpr int kEnglish = 1;

QString Link(const char* page, const char* enter) {
    return QString::fromUtf8(page) + QString::fromUtf8(enter);
}

}  // namespace

TForm2::TForm2(std::function<int()> language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      language_(std::move(language)) {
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
    setFixedSize(317, 224);
    move(737, 236);
}

QStringList TForm2::Texts(int language) {
    const AboutInfo& info = kAboutInfo;
    if (language == kEnglish)
        return {QStringLiteral("Version：") + QString::fromUtf8(info.version),
                QStringLiteral("Support phone：") + QString::fromUtf8(info.phone),
                QStringLiteral("Support QQ：") + QString::fromUtf8(info.messagingNumber),
                Link("Web shop：", "click here to enter"),
                Link("Web site：", "click here to enter"),
                QString::fromUtf8(info.ownerEnglish)};
    return {QStringLiteral("版本：") + QString::fromUtf8(info.version),
            QStringLiteral("技术支持电话：") + QString::fromUtf8(info.phone),
            QStringLiteral("技术支持QQ：") + QString::fromUtf8(info.messagingNumber),
            Link("官方网店：", "单击这里进入"),
            Link("公司网站：", "单击这里进入"),
            QString::fromUtf8(info.ownerChinese)};
}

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
