/*
 * Looks up a control's caption, unit and list texts by the control's name, in one constant table.
 * FindFieldLabel hands out a pointer to a row and ItemText turns an item number into text from
 * that row, so a caller checks the pointer for nullptr before passing the row on. Nothing here
 * changes at run time, and the returned pointers stay valid until the program ends.
 */
#include "field_labels.h"

#include <cstring>
#include <iterator>

namespace veltro9::cli {
namespace {

// In this array and those below, an item's position is its number: item 1 here is 已学习. Inserting
// or reordering entries therefore changes which text a number gets.
constexpr const char* kStudyStatus[] = {"未学习", "已学习"};
constexpr const char* kStartLoad[] = {"轻载", "中载", "重载", "小惯性负载", "大惯性负载"};
constexpr const char* kStopMode[] = {"正常停止", "紧急停止", "自由停止"};
constexpr const char* kReversing[] = {"正常换向", "急停换向"};
constexpr const char* kBaudRates[] = {"9600", "19200", "38400", "57600", "115200"};
constexpr const char* kLineModes[] = {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"};
constexpr const char* kCanModes[] = {"CAN", "CANopen"};
constexpr const char* kCanBitRates[] = {"10kbps",  "20kbps",  "40kbps",  "50kbps",  "80kbps",
                                        "100kbps", "125kbps", "200kbps", "250kbps", "400kbps",
                                        "500kbps", "666kbps", "800kbps", "1Mbps"};
constexpr const char* kCanOpenStart[] = {"预启动", "自启动"};

// Fills the items and itemCount members together, so the count follows the array. It needs a real
// array, as std::size does not accept a pointer.
#define VELTRO9_ITEMS(list) list, std::size(list)

// Rows that are not lists leave out the last two members and get a null items with itemCount 0.
const FieldLabel kFieldLabels[] = {
    {"Label28", "设备标识号", ""},
    {"Label29", "固件版本", ""},
    {"Label30", "最大电流", "A"},
    {"Label33", "电流", "A"},
    {"Label34", "速度", "RPM"},
    {"Label44", "负载率", "%"},
    {"Label38", "内部电压", "mV"},
    {"Label39", "外部电压", "mV"},
    {"Label42", "SQ1 电平", ""},
    {"Label43", "SQ2 电平", ""},
    {"Label45", "使能电平", ""},
    {"Label46", "刹车电平", ""},
    {"Label16", "方向电平", ""},
    {"Label36", "输入PWM", "%"},
    {"Label20", "控制模式", ""},
    {"Label68", "电压", "V"},
    {"Label71", "温度", "℃"},
    {"Label47", "异常状态", ""},
    {"Edit6", "额定电流", "A"},
    {"Edit12", "最大转速", "RPM"},
    {"Edit8", "最小转速", "RPM"},
    {"Edit17", "电机极对数", "对"},
    {"Edit37", "电机相序数据", ""},
    {"ComboBox8", "电机学习状态", "", VELTRO9_ITEMS(kStudyStatus)},
    {"ComboBox3", "无感启动负载", "", VELTRO9_ITEMS(kStartLoad)},
    {"Edit4", "闭环加速加速度", "RPM/S"},
    {"Edit14", "闭环减速加速度", "RPM/S"},
    {"Edit19", "开环加速加速度", "%/S"},
    {"Edit20", "开环减速加速度", "%/S"},
    {"ComboBox9", "停机模式", "", VELTRO9_ITEMS(kStopMode)},
    {"ComboBox10", "自动换向模式", "", VELTRO9_ITEMS(kReversing)},
    {"Edit22", "停机锁相电流", "A"},
    {"Edit28", "堵转停机时间", "ms"},
    {"Edit9", "过流关闭电流", "A"},
    {"Edit5", "内部有效电压下限", "mV"},
    {"Edit7", "内部有效电压上限", "mV"},
    {"Edit11", "外部有效电压下限", "mV"},
    {"Edit13", "外部有效电压上限", "mV"},
    {"Edit54", "工作电压下限", "V"},
    {"Edit10", "工作电压上限", "V"},
    {"CheckBox2", "工作电压异常报警", ""},
    {"Edit29", "速度 PID Kp", ""},
    {"Edit30", "速度 PID Ki", ""},
    {"Edit21", "速度 PID Kd", ""},
    {"Edit27", "485通信中断制动", "s"},
    {"Edit53", "设备地址", ""},
    {"ComboBox11", "串口波特率", "", VELTRO9_ITEMS(kBaudRates)},
    {"ComboBox12", "检验方式", "", VELTRO9_ITEMS(kLineModes)},
    {"ComboBox6", "CAN模式", "", VELTRO9_ITEMS(kCanModes)},
    {"Edit16", "CAN节点ID", ""},
    {"ComboBox4", "CAN波特率", "", VELTRO9_ITEMS(kCanBitRates)},
    {"ComboBox7", "CANopen启动模式", "", VELTRO9_ITEMS(kCanOpenStart)},
    {"Edit18", "心跳时间", "mS"},
    {"Edit15", "CAN通信中断制动", "s"},
};

#undef VELTRO9_ITEMS

}  // namespace

const FieldLabel* FindFieldLabel(const char* control) {
    // Compares the characters, not the pointers, so the caller's string may come from anywhere but
    // must not be null.
    for (const FieldLabel& label : kFieldLabels)
        if (std::strcmp(label.control, control) == 0) return &label;
    return nullptr;
}

std::string ItemText(const FieldLabel& label, int item) {
    // The sign is tested before the cast, which would turn -1 into a huge number. With itemCount 0
    // every item ends here, so a null items is never read.
    if (item < 0 || size_t(item) >= label.itemCount) return "";
    return label.items[item];
}

}  // namespace veltro9::cli
