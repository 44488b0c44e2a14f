#pragma once
// The windows' language. Chinese is the source the windows are built from; another language is a
// translation compiled from translations/veltro9_<code>.ts into the program's resources. Applying
// one installs it on the application, whose LanguageChange event makes every window retranslate.

#include <QString>
#include <QTranslator>
#include <cstdint>
#include <memory>

// The values are those of MessageLanguage and of the "language" key in paraset.ini.
enum class Language : uint8_t { Chinese = 0, English = 1 };

// The language stored as `value`; Chinese for a value that is not one of ours.
Language LanguageFromValue(int32_t value);

class LanguageSwitch {
public:
    // `folder` holds veltro9_<code>.qm: the program's resources unless a test says otherwise.
    explicit LanguageSwitch(QString folder = QStringLiteral(":/i18n"));
    ~LanguageSwitch();  // takes its translations off the application
    LanguageSwitch(const LanguageSwitch&) = delete;
    LanguageSwitch& operator=(const LanguageSwitch&) = delete;

    // Installs `language`. A translation that is missing or cannot be read leaves the windows in
    // Chinese and returns false.
    bool Apply(Language language);
    Language Current() const { return current_; }

private:
    void Uninstall();

    QString folder_;
    std::unique_ptr<QTranslator> program_;
    std::unique_ptr<QTranslator> qtOwn_;  // Qt's own texts: file dialog, message box buttons
    Language current_ = Language::Chinese;
};
