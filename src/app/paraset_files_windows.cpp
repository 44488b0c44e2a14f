#include "paraset_files.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>

namespace veltro9 {
namespace {

std::wstring Wide(const std::string& utf8) { return QString::fromStdString(utf8).toStdWString(); }

}  // namespace

// %APPDATA%\veltro9: the user's roaming settings, as Windows programs keep them.
QString UserParasetFolder() {
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty()) appData = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return QDir::fromNativeSeparators(appData) + QStringLiteral("/veltro9");
}

// The folder's read-only mark says nothing about its permissions (Program Files has none and is
// still closed to a user): only making a file there tells.
bool FolderWritable(const std::string& file) {
    const QString folder = QFileInfo(QString::fromStdString(file)).absolutePath();
    if (!QFileInfo(folder).isDir()) return false;
    const std::wstring probe =
        QDir::toNativeSeparators(folder + QStringLiteral("/.veltro9-write-probe-%1").arg(::GetCurrentProcessId()))
            .toStdWString();
    const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

bool MayReadAndWrite(const std::string& path) {
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

}  // namespace veltro9
