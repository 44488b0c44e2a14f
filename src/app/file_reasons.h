#pragma once
// Why a file could not be read or written, in the window's language. The profile file's code
// and the system give their reasons in English; a table of their wordings gives the window's
// text for each, and a reason it does not know is shown as the system gave it.

#include <QString>
#include <string>

namespace veltro9 {
class IniWriteError;
}

// "No space left on device" → "设备上没有空间"; a reason built around others (a folder where no
// file can be made, and the system's reason for it) is worded with those translated in turn.
QString FileReasonText(const std::string& reason);
// "无法写入文件“/sys/x.ini”：无法在其文件夹“/sys”中新建文件（权限不够）"
QString FileNotWrittenText(const veltro9::IniWriteError& error);
// The same for a file and a reason already in the window's language.
QString FileNotWrittenText(const QString& path, const QString& reason);
