#pragma once
// Every text the program shows of its own, Chinese and English, picked by MessageLanguage.

#include <QString>
#include <cstdint>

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
    DeviceReplyError,
    LoadFailed,
    LoadSucceeded,
    BackupFailed,
    BackupSucceeded,
    CaptionWarning,
    CaptionTips,
    OpenPortCaption,
    ClosePortCaption,
};

struct MessageRow {
    Msg id;
    const char* chinese;
    const char* english;
};

inline constexpr MessageRow kMessages[] = {
    {Msg::PortOpenFailed, "串口打开失败，请检查串口是否存在或已经被占用！",
     "Failed to open the serial port, please check whether the serial port exists or has been occupied!"},
    {Msg::PortLineFailed, "串口参数设置失败！", "Serial port parameter setting failed!"},
    {Msg::PortTimeoutsFailed, "串口超时设置失败！", "Serial port overtime setting failed!"},
    {Msg::PortReceiveFailed, "串口接收设置失败！", "Serial port receiving setting failed!"},
    {Msg::PortCloseFailed, "串口关闭失败！", "Serial port closing failed"},
    {Msg::ThreadCreateFailed, "线程创建失败！", "Thread creation failed!"},
    {Msg::PortNotOpen, "串口未打开！", "Serial port not open！"},
    {Msg::WriteSucceeded, "设置成功！", "Loading successfully！"},
    {Msg::CommTimeout, "通信超时！", "Communication timeout！"},
    {Msg::CommInterrupted, "通信中断", "Comm interrup"},
    {Msg::CrcError, "通信数据检测错误！", "Communication data detection error!"},
    {Msg::DeviceReplyError, "设备回复错误！", "Device reply error！"},
    {Msg::LoadFailed, "参数加载失败！", "Parameter loading failed!"},
    {Msg::LoadSucceeded, "参数加载成功！", "Parameters loaded successfully!"},
    {Msg::BackupFailed, "参数备份失败！", "Parameter backup failed!"},
    {Msg::BackupSucceeded, "参数备份成功！", "Parameters backup successfully!"},
    {Msg::CaptionWarning, "警告：", "warning："},
    {Msg::CaptionTips, "提示：", "Tips："},
    {Msg::OpenPortCaption, "打开串口", "Open serial port"},
    {Msg::ClosePortCaption, "关闭串口", "Close serial port"},
};

// 1 selects the English twin, anything else the Chinese text.
inline QString MessageText(Msg id, uint8_t language) {
    for (const auto& row : kMessages)
        if (row.id == id) return QString::fromUtf8(language == 1 ? row.english : row.chinese);
    return {};
}
