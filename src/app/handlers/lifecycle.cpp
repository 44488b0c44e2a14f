// The main window's show and destroy: paraset.ini (link settings, language, the file dialogs'
// folders) and the session's hand-overs.

#include <QDebug>

#include "dialogs.h"
#include "windows/mainform.h"
#include "ui_mainform.h"

void Tmainform::FormShow() {
    const veltro9::ParasetValues stored = veltro9::ReadParaset(ctx_.paraset);
    // An index outside the list leaves the box without a selection.
    ui_->ComboBox2->setCurrentIndex(stored.baudrate);
    ComboBox2Change();
    ui_->ComboBox5->setCurrentIndex(stored.check);
    ComboBox5Change();
    storedLanguage_ = stored.language;
    port_->SetNetworkPorts(stored.networkPorts);
    port_->ShowFirstPresentPort();
    linkGuardNeverAsk_ = stored.linkGuardNeverAsk;
    dialogs_.SetStartFolder(FileKind::Backups, QString::fromStdString(stored.backupFolder));
    dialogs_.SetStartFolder(FileKind::Exports, QString::fromStdString(stored.exportFolder));
    SwitchLanguage(LanguageFromValue(stored.language));
}

void Tmainform::FormDestroy() {
    // Nothing handed over may touch a control once the window starts going away.
    session_.StopHandOvers();
    // Nothing is told of a gateway still being connected from now on: the attempt ends here.
    port_->GiveUpConnecting();
    const int32_t language = languageChosen_ ? static_cast<int32_t>(language_.Current()) : storedLanguage_;
    const veltro9::ParasetWriteResult written =
        veltro9::WriteParaset(ctx_.paraset, {ui_->ComboBox2->currentIndex(), ui_->ComboBox5->currentIndex(), language,
                                          port_->NetworkPorts(), linkGuardNeverAsk_, dialogs_.StartFolder(FileKind::Backups).toStdString(),
                                          dialogs_.StartFolder(FileKind::Exports).toStdString()});
    if (written.writtenTo.empty())
        qWarning().noquote() << "paraset.ini could not be written:" << QString::fromStdString(written.error);
}
