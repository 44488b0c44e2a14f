#pragma once
// The main window's pages bound to the register map: a stored register shown in its control
// (page_binding.cpp), and a field's text or state put into RegisterImage by its encoding
// (field_encoding.cpp). A field filled from registers remembers their words, which stand for it
// while it shows what they left.

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>

#include "app_context.h"
#include "device/encodings.h"
#include "device/register_display.h"
#include "device/register_map.h"
#include "windows/filled_fields.h"
#include "messages.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

class PageBinding {
public:
    // Why a field's text cannot be sent.
    enum class FieldProblem { NotANumber, TooLarge, PhaseText };

    struct Controls {
        QTabWidget* PageControl1;  // a refused field's page is brought forward
        QLineEdit* Edit37;         // the phase text
    };
    struct Hooks {
        // A label now shows a fixed wording, which the window keeps in the operator's language.
        std::function<void(QLabel* label, const char* context, const char* source)> showWording;
        // A label now shows a text of its own.
        std::function<void(QLabel* label)> forgetWording;
    };

    // Every named control of `window` is a field's control when the register map names it.
    PageBinding(AppContext& context, QWidget& window, const Controls& controls, Hooks hooks);
    PageBinding(const PageBinding&) = delete;
    PageBinding& operator=(const PageBinding&) = delete;

    // The control of a register by its name.
    QWidget* Control(const char* name) const;

    // Showing: one reply's registers one by one, after StartReply (the phase text takes three).
    void StartReply() { display_.StartReply(); }
    void DecodeRegister(uint32_t address);
    // `words`, when given, holds the field's registers as the driver holds them: the field
    // remembers them along with what it now shows.
    void ShowInControl(const veltro9::ShownValue& shown, const veltro9::RegisterImage* words = nullptr);

    // Encoding: throws RefusedInput, naming the field, for a text that cannot be sent.
    void EncodeField(const veltro9::RegisterRow& field);
    // Registers 46..48 change only for a text the rule accepts; false for another one.
    bool EncodePhaseText(uint16_t firstRegister, const veltro9::PhaseRule& rule);
    // The whole number a field holds; a text that is none is refused by the field's caption.
    int32_t WholeNumberIn(const QLineEdit* edit, const QString& caption);
    QString FieldText(const veltro9::RegisterRow& field) const;

private:
    // What a field's control shows, as far as its encoding takes it: an edit's text, a list's
    // item, a check mark.
    QString ControlState(const char* control) const;
    void ShowShownValue(const veltro9::ShownValue& shown, QWidget* control);
    void RememberFilled(const veltro9::ShownValue& shown, const veltro9::RegisterImage& words);
    void StoreField(const veltro9::RegisterRow& field);
    [[noreturn]] void RefuseField(const veltro9::RegisterRow& field, FieldProblem problem);
    void ShowRefusedField(QWidget* control);
    static QString Text(Msg id) { return MessageText(id); }

    AppContext& ctx_;
    QTabWidget* const PageControl1;
    QLineEdit* const Edit37;
    const Hooks hooks_;
    QHash<QString, QWidget*> controls_;  // every named control of the window
    veltro9::RegisterDisplay display_;    // collects the phase text while one reply is decoded
    FilledFields filled_;                 // the words each field was filled with
};
