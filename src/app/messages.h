/*
 * Callers name a message by its Msg value; a linear search in one constant table turns that into
 * the Chinese source text, and Qt's translator turns the source into the text shown. The
 * translator is asked on every call and nothing is cached, so a QString fetched before a change of
 * language stays in the old one and has to be fetched again. Placeholders such as %1 come back
 * unfilled, for the caller to fill with QString::arg. A new message needs both an enumerator and a
 * table row, since the compiler does not check that they match.
 */
#pragma once
// Every message the program shows of its own. The Chinese text is the source; the installed
// translation (translations/veltro9_<language>.ts, context "Messages") gives the operator's one.

#include <QCoreApplication>
#include <QString>

// The search compares ids and never uses a value as an index, so enumerators may be added or moved
// without touching the order of the rows. Their numbers shift when that happens, so they are no
// use as stored values.
enum class Msg {
    PortOpenFailed,
    PortLineFailed,
    PortTimeoutsFailed,
    PortReceiveFailed,
    PortCloseFailed,
    ThreadCreateFailed,
    PortNotOpen,
    WriteSucceeded,
    CommTimeout,
    CommInterrupted,
    CrcError,
    ReplyLengthError,
    DeviceReplyError,
    LoadFailed,
    LoadSucceeded,
    BackupFailed,
    BackupSucceeded,
    AdapterEchoes,
    // Two forms of one question: this one offers to read the pages first, which needs an open
    // port; the next is worded for a closed port and can only ask whether to save what the pages
    // show.
    BackupPagesUnreadReadFirst,
    BackupPagesUnreadSaveAnyway,
    CaptionWarning,
    CaptionTips,
    OpenPortCaption,
    ClosePortCaption,
    CancelConnectingCaption,
    // The 64KB limit is written out in this text, so a change of the limit has to be made in the
    // source and in its translations too.
    LoadFailedTooLarge,
    LoadFailedNotBackup,
    LoadFailedUnreadable,
    FileNotWritten,
    LoadFailedRefusedValues,
    LoadMissingKeys,
    WriteAllDone,
    WriteAllDiffers,
    WriteAllLineMoved,
    WriteAllStopped,
    // The Stop reasons carry no closing mark because they stand inside the brackets of a longer
    // sentence such as WriteAllStopped; CommTimeout and its like are the same failures as messages
    // of their own.
    StopTimeout,
    StopDeviceError,
    StopCrcError,
    StopReplyLength,
    StopPortClosed,
    // A Modbus broadcast gets no answer, so with address 0 there is no read-back to compare the
    // written values with.
    WriteAllBroadcast,
    // Link settings the file would change: the question, each change, the refusal and the report
    WriteAllLinkQuestion,
    // Each LinkChange text is one piece of a list, old value first: LinkChangeBaud filled with
    // 9600 and 19200 gives "波特率 9600 → 19200".
    LinkChangeAddress,
    LinkChangeBaud,
    LinkChangeCheck,
    LinkChangeCanId,
    // This reason and the next have a %1 of their own, to be filled before the reason is put into
    // the outer message.
    StopAddressTaken,
    StopAddressOutOfRange,
    WriteAllLinkChanged,
    NoneListed,
    // A field whose text cannot be sent: %1 its caption, %2 the text refused, %3 an example of what it takes
    FieldNotInteger,
    // The form for fields that take decimals; RefuseField picks FieldNotInteger instead when the
    // encoding is Word or Long.
    FieldNotNumber,
    FieldTooLarge,
    // Covers both a text too short for six digits and one the phase rule refuses.
    FieldPhaseText,
    // A motor that must not be left turning
    MotorTurnsOnClose,
    StopButton,
    LeaveRunningButton,
    CancelButton,
    // The one second is spelled out here and again on LinkGuardSetButton, so the two texts have to
    // change together.
    LinkGuardOff,
    LinkGuardSetButton,
    LinkGuardNotNowButton,
    LinkGuardNeverButton,
    JournalPending,
    JournalPutBackButton,
    // Labelled "later": the choice puts the question off.
    JournalKeepButton,
    JournalPutBack,
    JournalNotPutBack,
};

struct MessageRow {
    Msg id;
    // Also the key the translation is looked up by: after a change of wording the text appears in
    // Chinese until the .ts file has the new source.
    const char* source;
};

// QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for lupdate, which is why every
// text must be a plain literal here.
inline constexpr MessageRow kMessages[] = {
    {Msg::PortOpenFailed, QT_TRANSLATE_NOOP("Messages", "串口打开失败，请检查串口是否存在或已经被占用！")},
    {Msg::PortLineFailed, QT_TRANSLATE_NOOP("Messages", "串口参数设置失败！")},
    {Msg::PortTimeoutsFailed, QT_TRANSLATE_NOOP("Messages", "串口超时设置失败！")},
    {Msg::PortReceiveFailed, QT_TRANSLATE_NOOP("Messages", "串口接收设置失败！")},
    {Msg::PortCloseFailed, QT_TRANSLATE_NOOP("Messages", "串口关闭失败！")},
    {Msg::ThreadCreateFailed, QT_TRANSLATE_NOOP("Messages", "线程创建失败！")},
    {Msg::PortNotOpen, QT_TRANSLATE_NOOP("Messages", "串口未打开！")},
    {Msg::WriteSucceeded, QT_TRANSLATE_NOOP("Messages", "设置成功！")},
    {Msg::CommTimeout, QT_TRANSLATE_NOOP("Messages", "通信超时！")},
    {Msg::CommInterrupted, QT_TRANSLATE_NOOP("Messages", "通信中断")},
    {Msg::CrcError, QT_TRANSLATE_NOOP("Messages", "通信数据检测错误！")},
    {Msg::ReplyLengthError, QT_TRANSLATE_NOOP("Messages", "通信数据长度错误！")},
    {Msg::DeviceReplyError, QT_TRANSLATE_NOOP("Messages", "设备回复错误！")},
    {Msg::LoadFailed, QT_TRANSLATE_NOOP("Messages", "参数加载失败！")},
    {Msg::LoadSucceeded, QT_TRANSLATE_NOOP("Messages", "参数加载成功！")},
    {Msg::BackupFailed, QT_TRANSLATE_NOOP("Messages", "参数备份失败！")},
    {Msg::BackupSucceeded, QT_TRANSLATE_NOOP("Messages", "参数备份成功！")},
    {Msg::AdapterEchoes,
     QT_TRANSLATE_NOOP("Messages", "串口适配器把发出的请求也送回接收端（半双工 RS-485 适配器的接收未关闭）；回显已跳过，通讯照常进行。")},
    {Msg::BackupPagesUnreadReadFirst,
     QT_TRANSLATE_NOOP("Messages", "以下页面尚未从驱动器读取，也不是从备份文件加载的：%1。\n先读取这些页面再保存备份吗？")},
    {Msg::BackupPagesUnreadSaveAnyway,
     QT_TRANSLATE_NOOP("Messages", "以下页面尚未从驱动器读取，也不是从备份文件加载的：%1。\n串口未打开，无法读取。仍按页面上现有的内容保存备份吗？")},
    {Msg::CaptionWarning, QT_TRANSLATE_NOOP("Messages", "警告：")},
    {Msg::CaptionTips, QT_TRANSLATE_NOOP("Messages", "提示：")},
    {Msg::OpenPortCaption, QT_TRANSLATE_NOOP("Messages", "打开串口")},
    {Msg::ClosePortCaption, QT_TRANSLATE_NOOP("Messages", "关闭串口")},
    {Msg::CancelConnectingCaption, QT_TRANSLATE_NOOP("Messages", "取消连接")},
    {Msg::LoadFailedTooLarge, QT_TRANSLATE_NOOP("Messages", "参数加载失败：文件太大（超过64KB），不是参数备份文件！")},
    {Msg::LoadFailedNotBackup, QT_TRANSLATE_NOOP("Messages", "参数加载失败：不是参数备份文件！")},
    {Msg::LoadFailedUnreadable, QT_TRANSLATE_NOOP("Messages", "参数加载失败：无法读取文件：%1！")},
    // %1: the file, %2: why not.
    {Msg::FileNotWritten, QT_TRANSLATE_NOOP("Messages", "无法写入文件“%1”：%2")},
    // %1: the keys with their values and the values the driver takes, one a line.
    {Msg::LoadFailedRefusedValues, QT_TRANSLATE_NOOP("Messages", "参数加载失败：以下参数的值驱动器不接受：\n%1")},
    // %1: the missing keys, one a line.
    {Msg::LoadMissingKeys, QT_TRANSLATE_NOOP("Messages", "备份文件缺少以下参数：\n%1\n这些参数将保持不变。是否加载其余参数？")},
    {Msg::WriteAllDone, QT_TRANSLATE_NOOP("Messages", "全部参数写入成功，回读一致！")},
    // %1: the pages whose read-back differs from what was written.
    {Msg::WriteAllDiffers, QT_TRANSLATE_NOOP("Messages", "全部参数已写入，但以下页面回读与写入不同：%1！")},
    {Msg::WriteAllLineMoved, QT_TRANSLATE_NOOP("Messages", "485通讯参数已改变驱动器的地址或串口设置，未回读。")},
    // %1: why it stopped, %2: the pages written, %3: the pages not written.
    {Msg::WriteAllStopped, QT_TRANSLATE_NOOP("Messages", "写入全部参数已中止（%1）。\n已写入：%2\n未写入：%3")},
    {Msg::StopTimeout, QT_TRANSLATE_NOOP("Messages", "通信超时")},
    {Msg::StopDeviceError, QT_TRANSLATE_NOOP("Messages", "设备回复错误")},
    {Msg::StopCrcError, QT_TRANSLATE_NOOP("Messages", "通信数据检测错误")},
    {Msg::StopReplyLength, QT_TRANSLATE_NOOP("Messages", "通信数据长度错误")},
    {Msg::StopPortClosed, QT_TRANSLATE_NOOP("Messages", "串口已关闭")},
    {Msg::WriteAllBroadcast, QT_TRANSLATE_NOOP("Messages", "设备地址为0（广播）时无法回读，不能写入全部参数！")},
    // %1: the changes, "地址 1 → 7，波特率 9600 → 19200".
    {Msg::WriteAllLinkQuestion,
     QT_TRANSLATE_NOOP("Messages", "备份文件的通讯设置与驱动器不同：%1。\n是否一并写入驱动器？选“否”则保留驱动器自己的地址、串口设置和CAN节点号。")},
    {Msg::LinkChangeAddress, QT_TRANSLATE_NOOP("Messages", "地址 %1 → %2")},
    {Msg::LinkChangeBaud, QT_TRANSLATE_NOOP("Messages", "波特率 %1 → %2")},
    {Msg::LinkChangeCheck, QT_TRANSLATE_NOOP("Messages", "校验方式 %1 → %2")},
    {Msg::LinkChangeCanId, QT_TRANSLATE_NOOP("Messages", "CAN节点号 %1 → %2")},
    {Msg::StopAddressTaken, QT_TRANSLATE_NOOP("Messages", "地址 %1 已有设备应答，驱动器的地址未改变")},
    {Msg::StopAddressOutOfRange, QT_TRANSLATE_NOOP("Messages", "地址 %1 不在 1 到 247 之间，驱动器的地址未改变")},
    {Msg::WriteAllLinkChanged, QT_TRANSLATE_NOOP("Messages", "已改变驱动器的通讯设置：%1。")},
    {Msg::NoneListed, QT_TRANSLATE_NOOP("Messages", "无")},
    {Msg::FieldNotInteger, QT_TRANSLATE_NOOP("Messages", "%1：“%2”不是整数，请输入整数，例如 %3")},
    {Msg::FieldNotNumber, QT_TRANSLATE_NOOP("Messages", "%1：“%2”不是数字，请输入数字，例如 %3")},
    {Msg::FieldTooLarge, QT_TRANSLATE_NOOP("Messages", "%1：“%2”数值太大，无法发送，例如 %3")},
    {Msg::FieldPhaseText, QT_TRANSLATE_NOOP("Messages", "%1：“%2”不是六个不同的数字，请输入六个不同的数字，例如 %3")},
    {Msg::MotorTurnsOnClose, QT_TRANSLATE_NOOP("Messages", "电机正在运行。关闭前停止电机？")},
    {Msg::StopButton, QT_TRANSLATE_NOOP("Messages", "停止")},
    {Msg::LeaveRunningButton, QT_TRANSLATE_NOOP("Messages", "保持运行")},
    {Msg::CancelButton, QT_TRANSLATE_NOOP("Messages", "取消")},
    {Msg::LinkGuardOff, QT_TRANSLATE_NOOP("Messages", "驱动器的485通信中断制动时间为0（关闭）：本程序中断后电机会继续运行。是否为本次连接设置1秒？关闭串口时恢复原值。")},
    {Msg::LinkGuardSetButton, QT_TRANSLATE_NOOP("Messages", "设置1秒")},
    {Msg::LinkGuardNotNowButton, QT_TRANSLATE_NOOP("Messages", "不设置")},
    {Msg::LinkGuardNeverButton, QT_TRANSLATE_NOOP("Messages", "不再询问")},
    // %1: what was left changed on which driver.
    {Msg::JournalPending, QT_TRANSLATE_NOOP("Messages", "上次运行未完成，驱动器上留有改动：\n%1\n是否写回原值？")},
    {Msg::JournalPutBackButton, QT_TRANSLATE_NOOP("Messages", "写回原值")},
    {Msg::JournalKeepButton, QT_TRANSLATE_NOOP("Messages", "以后再说")},
    {Msg::JournalPutBack, QT_TRANSLATE_NOOP("Messages", "原值已写回并回读一致。")},
    // %1: why not.
    {Msg::JournalNotPutBack, QT_TRANSLATE_NOOP("Messages", "原值未能写回（%1），记录保留。")},
};

// Must equal the context written in each row's macro; with another name the lookup finds no
// translation and returns the Chinese.
inline constexpr const char* kMessagesContext = "Messages";

inline const char* MessageSource(Msg id) {
    for (const auto& row : kMessages)
        if (row.id == id) return row.source;
    // Reached for an id that has no row; the caller still gets a valid pointer.
    return "";
}

// The message in the language installed now.
inline QString MessageText(Msg id) { return QCoreApplication::translate(kMessagesContext, MessageSource(id)); }
