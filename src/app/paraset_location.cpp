/*
 * Builds both candidate paths of paraset.ini from Qt's folders, so the application object must
 * exist before the call.
 */
#include "paraset_location.h"

#include <QCoreApplication>
#include <QStandardPaths>

veltro9::ParasetLocation ParasetLocationOfThisProgram() {
    const QString name = QStringLiteral("/paraset.ini");
    return {(QCoreApplication::applicationDirPath() + name).toStdString(),
            (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + name).toStdString()};
}
