/*
 * Collects where a saved log or curve file came from and puts it into words. CurrentSessionFacts
 * reads the port settings and device address from the form's context and the identity from two of
 * its labels; DescribeSession joins those facts into one translated line that ends with
 * ProgramVersionText. IsoLocalTime stands apart and formats a moment for the same kind of header.
 * Nothing is stored here, so a call describes the moment it is made.
 */
#include "session_facts.h"

#include <QCoreApplication>
#include <QLabel>
#include <cstdlib>

#include "mainform.h"
#include "serial/line_codes.h"

namespace {

constexpr char kContext[] = "SessionFacts";

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// "9600 8N1"; a rate the adapter keeps is not known here.
QString LineText(const veltro9::USART& usart) {
    // Either lookup can come back empty. Without a baud rate the text names the adapter's default
    // instead, and without a line format the rate stands alone.
    const auto baud = veltro9::BaudRateForCode(usart.BaudCode);
    const auto format = veltro9::LineFormatForMode(int32_t(usart.LineMode()));
    const QString baudText = baud ? QString::number(*baud) : Tr(QT_TRANSLATE_NOOP("SessionFacts", "适配器默认波特率"));
    if (!format) return baudText;
    return baudText + QLatin1Char(' ') + QString::fromStdString(veltro9::LineFormatName(*format));
}

// The identity labels show "--" until it is read.
QString ShownIdentity(const QLabel* label) {
    const QString text = label->text().trimmed();
    return text == QStringLiteral("--") ? QString() : text;
}

}  // namespace

SessionFacts CurrentSessionFacts(Tmainform& form) {
    AppContext& context = form.context();
    return {QString::fromStdString(context.usart.Port), LineText(context.usart),
            int(context.communication.DeviceAddress.load()), ShownIdentity(form.Label28),
            ShownIdentity(form.Label29)};
}

QString DescribeSession(const SessionFacts& facts, bool withDevice) {
    QStringList parts{Tr(QT_TRANSLATE_NOOP("SessionFacts", "端口 %1")).arg(facts.port), facts.line,
                      Tr(QT_TRANSLATE_NOOP("SessionFacts", "设备地址 %1")).arg(facts.address)};
    if (withDevice && !facts.deviceId.isEmpty())
        parts << Tr(QT_TRANSLATE_NOOP("SessionFacts", "设备 ID %1")).arg(facts.deviceId);
    if (withDevice && !facts.firmware.isEmpty())
        parts << Tr(QT_TRANSLATE_NOOP("SessionFacts", "固件 %1")).arg(facts.firmware);
    parts << ProgramVersionText();
    return parts.join(Tr(QT_TRANSLATE_NOOP("SessionFacts", "，")));
}

QString ProgramVersionText() {
    return Tr(QT_TRANSLATE_NOOP("SessionFacts", "程序版本 %1")).arg(QStringLiteral(VELTRO9_VERSION));
}

QString IsoLocalTime(const QDateTime& time) {
    // Qt writes a local time without its offset and UTC as "Z": the offset is written out here.
    const QDateTime local = time.toLocalTime();
    // Hours and minutes are split from the absolute value so that the sign is written once: -210
    // minutes gives "-03:30", 330 gives "+05:30".
    const int offsetMinutes = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(QLatin1Char(offsetMinutes < 0 ? '-' : '+'))
               .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
}
