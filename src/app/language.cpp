/*
 * Turns a language into installed translators: a table row gives the file code, and the program's
 * and Qt's own translations are loaded by it and put on the application. The program's file is
 * loaded before the old translators are removed, so a fallback to Chinese is settled first. The
 * switch owns both translators and takes them off the application before it destroys them.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>

namespace {

struct LanguageRow {
    Language language;
    const char* code;  // veltro9_<code>.qm, qtbase_<code>.qm
};
// Apply relies on the Chinese row being here, since that is the one it falls back to.
constexpr LanguageRow kLanguages[] = {
    {Language::Chinese, "zh_CN"},
    {Language::English, "en"},
};

const LanguageRow* RowOf(Language language) {
    for (const LanguageRow& row : kLanguages)
        if (row.language == language) return &row;
    return nullptr;
}

std::unique_ptr<QTranslator> Loaded(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) return nullptr;
    return translator;
}

}  // namespace

Language LanguageFromValue(int32_t value) {
    for (const LanguageRow& row : kLanguages)
        if (static_cast<int32_t>(row.language) == value) return row.language;
    return Language::Chinese;
}

LanguageSwitch::LanguageSwitch(QString folder) : folder_(std::move(folder)) {}

LanguageSwitch::~LanguageSwitch() { Uninstall(); }

void LanguageSwitch::Uninstall() {
    for (auto* translator : {&program_, &qtOwn_}) {
        if (*translator) QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
}

bool LanguageSwitch::Apply(Language language) {
    const LanguageRow* row = RowOf(language);
    // The installed translations and current_ stay as they were.
    if (row == nullptr) return false;
    const QString code = QString::fromLatin1(row->code);
    // The source texts are Chinese: Chinese needs no translation of the program's own.
    std::unique_ptr<QTranslator> program;
    if (language != Language::Chinese) {
        program = Loaded(QStringLiteral("veltro9_") + code, folder_);
        if (!program) {
            qInfo().noquote() << "No usable translation for" << code << "in" << folder_ << "- the texts stay Chinese.";
            language = Language::Chinese;
        }
    }
    Uninstall();
    // Qt's own texts come from the system's Qt translations when they are installed.
    const QString qtCode = QString::fromLatin1(RowOf(language)->code);
    // A Qt translation that does not load leaves qtOwn_ null and does not change the result.
    qtOwn_ = Loaded(QStringLiteral("qtbase_") + qtCode, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtOwn_) QCoreApplication::installTranslator(qtOwn_.get());
    program_ = std::move(program);
    if (program_) QCoreApplication::installTranslator(program_.get());
    current_ = language;
    // Both pointers lead into kLanguages: English asked for but not loaded ends on the Chinese
    // row, so the result is false although the switch to Chinese was made.
    return RowOf(language) == row;
}
