/*
 * Fills a small fixed-size window with six label texts built from one table, and opens a web
 * address when either link label is clicked. Texts() joins each row's translated text with the
 * kAboutInfo member it points to, and FormShow() puts the results on the labels by position.
 * Showing the window and switching the language both run FormShow(), so the texts follow the
 * installed language.
 */
#include "windows/about_form.h"

#include <QDesktopServices>
#include <QEvent>
#include <QUrl>

#include "windows/about_info.h"
#include "widgets/app_font.h"
#include "widgets/label_fit.h"
#include "ui_about_form.h"

namespace {

// One label: its fixed text (translated in context "TForm2"), then the maker's setting after it.
struct AboutLine {
    // Empty, never null: Texts() reads its first character to tell whether the value stands alone.
    const char* text;
    // Null on the two link rows, which show their fixed text only.
    const char* AboutInfo::*value;
};

// In the order Label1, Label2, Label3, Label5, Label6, Label4.
constexpr AboutLine kAboutLines[] = {
    {QT_TRANSLATE_NOOP("TForm2", "版本："), &AboutInfo::version},
    {QT_TRANSLATE_NOOP("TForm2", "技术支持电话："), &AboutInfo::phone},
    {QT_TRANSLATE_NOOP("TForm2", "技术支持QQ："), &AboutInfo::messagingNumber},
    {QT_TRANSLATE_NOOP("TForm2", "官方网店：单击这里进入"), nullptr},
    {QT_TRANSLATE_NOOP("TForm2", "公司网站：单击这里进入"), nullptr},
    {"", &AboutInfo::owner},
};

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    setFont(AppFont(AppFontRole::AboutBase));
    // The casts give the braced list one element type, without which the loop does not compile.
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, static_cast<QLabel*>(ui_->Label5),
                          static_cast<QLabel*>(ui_->Label6)})
        label->setFont(AppFont(AppFontRole::Controls));
    for (ClickableLabel* link : {ui_->Label5, ui_->Label6}) {
        link->setStyleSheet(QStringLiteral("color: blue;"));
        link->setCursor(Qt::PointingHandCursor);
    }
    connect(ui_->Label5, &ClickableLabel::clicked, this, &TForm2::Label5Click);
    connect(ui_->Label6, &ClickableLabel::clicked, this, &TForm2::Label6Click);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(317, 224);
    move(737, 236);
}

// Defaulted here because unique_ptr can delete Ui::TForm2 only where the type is complete.
TForm2::~TForm2() = default;

QStringList TForm2::Texts() {
    QStringList texts;
    for (const AboutLine& line : kAboutLines) {
        // The first row gives the translated "版本：" followed by "V2.33" as it stands.
        const char* value = line.value ? kAboutInfo.*line.value : "";
        // The owner line is the maker's own text, translated whole.
        texts << (*line.text ? tr(line.text) + QString::fromUtf8(value) : tr(value));
    }
    return texts;
}

// A row added to kAboutLines needs its label at the same index here.
void TForm2::FormShow() {
    const QStringList texts = Texts();
    QLabel* const labels[] = {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label5, ui_->Label6, ui_->Label4};
    for (int i = 0; i < texts.size(); ++i) labels[i]->setText(texts[i]);
    GrowLabelsToFitText(this);
}

void TForm2::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kAboutInfo.shopUrl))); }

void TForm2::Label6Click() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kAboutInfo.siteUrl))); }

// retranslateUi() puts back the form file's own texts, so FormShow() must come after it.
void TForm2::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        FormShow();
    }
    QWidget::changeEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}
