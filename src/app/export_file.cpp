#include "export_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "file_reasons.h"

std::optional<QString> WriteExportFile(const QString& path, const QByteArray& bytes) {
    // Only a regular file is replaced: the rename would put a file in place of a FIFO or a
    // device (for root even /dev/null).
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) return FileReasonText("not a regular file");
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return std::nullopt;
    // Qt words the reason in English, or in the window's language where its own translation has it.
    return FileReasonText(file.errorString().toStdString());
}
