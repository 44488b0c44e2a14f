#include "widgets/app_font.h"

#include <QStringList>

QFont AppFont(AppFontRole role) {
    const QString designed = role == AppFontRole::AboutBase ? QStringLiteral("MS Sans Serif")
                                                            : QStringLiteral("Open Sans");
    QFont font;
    // Chinese captions come from the CJK family whatever Latin family is found first; Segoe UI and
    // Microsoft YaHei are those that Windows ships.
    font.setFamilies({designed, QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Sans Serif")});
    font.setPixelSize(11);
    return font;
}
