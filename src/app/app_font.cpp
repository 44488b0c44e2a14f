#include "app_font.h"

#include <QStringList>

QFont AppFont(AppFontRole role) {
    const QString designed = role == AppFontRole::AboutBase ? QStringLiteral("MS Sans Serif")
                                                            : QStringLiteral("Open Sans");
    QFont font;
    // Chinese captions come from the CJK family whatever Latin family is found first.
    font.setFamilies({designed, QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Sans Serif")});
    font.setPixelSize(11);
    return font;
}
