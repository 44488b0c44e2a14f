// "English" and "中文": the whole window, the About window and every message switch at once.

#include <QCoreApplication>
#include <QEvent>

#include "widgets/drop_down_combo_box.h"
#include "windows/field_lists.h"
#include "widgets/label_fit.h"
#include "windows/mainform.h"
#include "ui_mainform.h"
#include "session/port_items.h"

void Tmainform::English1Click() {
    languageChosen_ = true;
    labelFit_->FitWaitingPages();
    SwitchLanguage(Language::English);
}

void Tmainform::N6Click() {
    languageChosen_ = true;
    labelFit_->FitWaitingPages();
    SwitchLanguage(Language::Chinese);
}

void Tmainform::SwitchLanguage(Language language) {
    // A translation that cannot be used leaves everything Chinese; the menu shows what holds.
    language_.Apply(language);
    // The application posts the change to each window: every text switches before the menu returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    ctx_.messageLanguage = static_cast<uint8_t>(language_.Current());
    ShowLanguageInMenu();
}

void Tmainform::ShowLanguageInMenu() {
    const bool english = language_.Current() == Language::English;
    ui_->English1->setChecked(english);
    ui_->N6->setChecked(!english);
}

void Tmainform::changeEvent(QEvent* event) {
    // Only Qt's own texts change when the program's language stays (Chinese at start): the
    // window's own are right as they are, and their layout is not done again.
    if (event->type() == QEvent::LanguageChange && language_.Current() != textsIn_) {
        textsIn_ = language_.Current();
        Retranslate();
    }
    QMainWindow::changeEvent(event);
}

void Tmainform::Retranslate() {
    // A box without a selection that shows one of its items (ComboBox5 at start) shows that
    // item in the new language; a typed text stays as typed.
    std::vector<std::pair<DropDownComboBox*, int>> showingItem;
    for (DropDownComboBox* combo : findChildren<DropDownComboBox*>()) {
        const int item = combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (combo->currentIndex() < 0 && item >= 0) showingItem.emplace_back(combo, item);
    }
    ui_->retranslateUi(this);
    RewordFieldLists(*this);
    RewordSimulatorItems(*ui_->ComboBox1);
    for (const auto& [combo, item] : showingItem) combo->setEditText(combo->itemText(item));
    ui_->Button5->setText(Text(port_->Connecting()               ? Msg::CancelConnectingCaption
                               : ctx_.usart.PortOpen.load() == 1 ? Msg::ClosePortCaption
                                                                 : Msg::OpenPortCaption));
    GapAfterCaptions(ui_->centralwidget);
    ShowFileMarks();  // the tooltips in the new language
    port_->ShowWhetherLineApplies();
    labelFit_->FitEveryPage();
    // After the captions have their places: the wordings fit the room they leave.
    for (auto shown = wordings_.cbegin(); shown != wordings_.cend(); ++shown)
        ShowWordingInRoom(shown.key(), QCoreApplication::translate(shown->context, shown->source));
}

void Tmainform::ShowWording(QLabel* label, const char* context, const char* source) {
    wordings_.insert(label, {context, source});
    ShowWordingInRoom(label, QCoreApplication::translate(context, source));
}
