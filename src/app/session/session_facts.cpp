/*
 * Gathers the facts that identify a session and turns them into one translated line of text.
 * CurrentSessionFacts takes a snapshot of the port, line settings, device address and two identity
 * registers; DescribeSession works from that snapshot alone and ends with the program version.
 * IsoLocalTime stands apart and needs no session.
 */
#include "session/session_facts.h"

#include <QCoreApplication>
#include <cstdlib>

#include "device/register_display.h"
#include "device/register_map.h"
#include "session/master_session.h"
#include "link/line_codes.h"

namespace {

// Must match the context in the QT_TRANSLATE_NOOP marks: those only tag a string for extraction,
// and Tr looks it up under this name.
constexpr char kContext[] = "SessionFacts";

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// "9600 8N1"; a rate the adapter keeps is not known here.
QString LineText(const veltro9::USART& usart) {
    const auto baud = veltro9::BaudRateForCode(usart.BaudCode);
    const auto format = veltro9::LineFormatForMode(int32_t(usart.LineMode()));
    const QString baudText = baud ? QString::number(*baud) : Tr(QT_TRANSLATE_NOOP("SessionFacts", "适配器默认波特率"));
    // Without a known format the rate stands alone, as in "9600".
    if (!format) return baudText;
    return baudText + QLatin1Char(' ') + QString::fromStdString(veltro9::LineFormatName(*format));
}

// The register's text as its control shows it; empty until a reply has held it.
QString ShownIdentity(const MasterSession& session, const veltro9::RegisterImage& image, const char* key) {
    // The result is dereferenced unchecked, so the key must exist in the register map.
    const uint32_t address = veltro9::FindRegisterByKey(key)->address;
    // The empty string is what makes DescribeSession leave this part out.
    if (!session.HasBeenRead(address)) return QString();
    return QString::fromStdString(veltro9::RegisterDisplay().Show(image, address).text);
}

}  // namespace

SessionFacts CurrentSessionFacts(MasterSession& session) {
    const AppContext& context = session.Context();
    return {QString::fromStdString(context.usart.Port), LineText(context.usart),
            int(context.communication.DeviceAddress.load()),
            ShownIdentity(session, context.registerImage, "device_id"),
            ShownIdentity(session, context.registerImage, "firmware_version")};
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
    // The sign is written separately from the digits, so offsets under an hour keep it: -30 gives
    // "-00:30", and -210 gives 210 / 60 = 3 and 210 % 60 = 30, so "-03:30".
    const int offsetMinutes = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(QLatin1Char(offsetMinutes < 0 ? '-' : '+'))
               .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
}
