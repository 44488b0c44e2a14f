#include "file_reasons.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "messages.h"
#include "util/ini_file.h"

namespace {

constexpr const char* kContext = "FileReasons";

// `english` as the profile file's code or the system words it, %1 and %2 standing for the parts
// it names (in that order); `source` the window's Chinese text with the same parts.
struct ReasonRow {
    const char* english;
    const char* source;
};

constexpr ReasonRow kReasons[] = {
    // The profile file's own reasons
    {"not a regular file", QT_TRANSLATE_NOOP("FileReasons", "不是普通文件")},
    {"the file is larger than %1 bytes", QT_TRANSLATE_NOOP("FileReasons", "文件大于 %1 字节")},
    {"it holds zero bytes: no text this program reads (UTF-16 without a byte order mark?)",
     QT_TRANSLATE_NOOP("FileReasons", "文件含有零字节，不是本程序能读的文本（可能是没有字节顺序标记的 UTF-16？）")},
    {"it begins as UTF-16 text but is none", QT_TRANSLATE_NOOP("FileReasons", "文件开头是 UTF-16 标记，内容却不是 UTF-16 文本")},
    {"no file can be made in its folder '%1' (%2)", QT_TRANSLATE_NOOP("FileReasons", "无法在其文件夹“%1”中新建文件（%2）")},
    {"no copy of it can be made in its folder '%1' (%2)",
     QT_TRANSLATE_NOOP("FileReasons", "无法在其文件夹“%1”中为它做副本（%2）")},
    {"its owner and group cannot be kept (%1)", QT_TRANSLATE_NOOP("FileReasons", "无法保留它的所有者和组（%1）")},
    {"%1; what it held is kept in '%2'", QT_TRANSLATE_NOOP("FileReasons", "%1；它原来的内容保存在“%2”")},
    {"[%1] %2 does not fit on one line of the file", QT_TRANSLATE_NOOP("FileReasons", "[%1] %2 无法写成文件中的一行")},
    // Qt's own, where its translation is not installed
    {"Filename refers to a directory", QT_TRANSLATE_NOOP("FileReasons", "是一个目录")},
    {"Existing file %1 is not writable", QT_TRANSLATE_NOOP("FileReasons", "已有的文件 %1 不可写")},
    {"Unknown error", QT_TRANSLATE_NOOP("FileReasons", "未知错误")},
    // The system's, as Linux words them
    {"Permission denied", QT_TRANSLATE_NOOP("FileReasons", "权限不够")},
    {"Operation not permitted", QT_TRANSLATE_NOOP("FileReasons", "不允许的操作")},
    {"No space left on device", QT_TRANSLATE_NOOP("FileReasons", "设备上没有空间")},
    {"Disk quota exceeded", QT_TRANSLATE_NOOP("FileReasons", "超出磁盘配额")},
    {"Read-only file system", QT_TRANSLATE_NOOP("FileReasons", "只读文件系统")},
    {"No such file or directory", QT_TRANSLATE_NOOP("FileReasons", "没有那个文件或目录")},
    {"Is a directory", QT_TRANSLATE_NOOP("FileReasons", "是一个目录")},
    {"Not a directory", QT_TRANSLATE_NOOP("FileReasons", "不是目录")},
    {"File name too long", QT_TRANSLATE_NOOP("FileReasons", "文件名过长")},
    {"Too many levels of symbolic links", QT_TRANSLATE_NOOP("FileReasons", "符号链接的层数过多")},
    {"Input/output error", QT_TRANSLATE_NOOP("FileReasons", "输入/输出错误")},
    // and as Windows does
    {"Access is denied", QT_TRANSLATE_NOOP("FileReasons", "拒绝访问")},
    {"There is not enough space on the disk", QT_TRANSLATE_NOOP("FileReasons", "磁盘空间不足")},
    {"The system cannot find the file specified", QT_TRANSLATE_NOOP("FileReasons", "系统找不到指定的文件")},
    {"The system cannot find the path specified", QT_TRANSLATE_NOOP("FileReasons", "系统找不到指定的路径")},
};

// The English wording as a pattern that takes its parts: "%1" and "%2" match anything.
QRegularExpression PatternOf(const char* english) {
    static const QRegularExpression kPart(QStringLiteral("%[12]"));
    const QString wording = QString::fromUtf8(english);
    QString pattern = QStringLiteral("^");
    qsizetype from = 0;
    for (const QRegularExpressionMatch& part : kPart.globalMatch(wording)) {
        pattern += QRegularExpression::escape(wording.mid(from, part.capturedStart() - from)) + QStringLiteral("(.*)");
        from = part.capturedEnd();
    }
    return QRegularExpression(pattern + QRegularExpression::escape(wording.mid(from)) + QLatin1Char('$'));
}

}  // namespace

QString FileReasonText(const std::string& reason) {
    const QString given = QString::fromStdString(reason);
    for (const ReasonRow& row : kReasons) {
        const QRegularExpressionMatch match = PatternOf(row.english).match(given);
        if (!match.hasMatch()) continue;
        const QString text = QCoreApplication::translate(kContext, row.source);
        // A part that is a reason itself is worded too; a path or a number is none and stays.
        const auto part = [&match](int index) { return FileReasonText(match.captured(index).toStdString()); };
        switch (match.lastCapturedIndex()) {
            case 0:
                return text;
            case 1:
                return text.arg(part(1));
            default:
                return text.arg(part(1), part(2));
        }
    }
    return given;
}

QString FileNotWrittenText(const veltro9::IniWriteError& error) {
    return FileNotWrittenText(QString::fromStdString(error.path()), FileReasonText(error.reason()));
}

QString FileNotWrittenText(const QString& path, const QString& reason) {
    return MessageText(Msg::FileNotWritten).arg(QDir::toNativeSeparators(path), reason);
}
