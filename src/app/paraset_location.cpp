/*
 * Joins one file name to two folders; applicationDirPath() needs the application object to exist
 * first.
 */
#include "paraset_location.h"

#include <QCoreApplication>

#include "paraset_files.h"

veltro9::ParasetLocation ParasetLocationOfThisProgram() {
    const QString name = QStringLiteral("/paraset.ini");
    return {(QCoreApplication::applicationDirPath() + name).toStdString(),
            (veltro9::UserParasetFolder() + name).toStdString()};
}
