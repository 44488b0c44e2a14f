#pragma once
// The files the windows export (curves as CSV or a picture, step tests as CSV or JSON, the
// traffic log): written whole through a temporary file beside them, or not at all.

#include <QByteArray>
#include <QString>
#include <optional>

// Puts `bytes` in place of the file at `path`. Nothing when it is written, otherwise why not,
// in the window's language; what was there is then left as it was.
std::optional<QString> WriteExportFile(const QString& path, const QByteArray& bytes);
