#pragma once
// The driver's register map as data: the blocks the program reads and writes, and one row per
// register with how it is shown, the control that shows or edits it, how a page text is encoded
// into it and where it stands in the backup file. The decode, the parameter writes and the backup
// file all walk kRegisterMap; adding or changing a register is one row.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/translatable.h"

namespace veltro9 {

struct RegisterBlock {
    uint16_t start;
    uint16_t count;
    constexpr bool Holds(uint32_t address) const { return address >= start && address < uint32_t(start) + count; }
};

namespace blocks {
inline constexpr RegisterBlock kDeviceInfo{0, 3};
inline constexpr RegisterBlock kLiveStatus{8, 16};
inline constexpr RegisterBlock kMotor{40, 18};
inline constexpr RegisterBlock kSystem{64, 9};
inline constexpr RegisterBlock kPid{74, 6};
inline constexpr RegisterBlock kRs485{80, 4};
inline constexpr RegisterBlock kCan{84, 6};
// Entering the communication page reads both of its blocks in one request.
inline constexpr RegisterBlock kCommunicationPage{80, 10};
}  // namespace blocks

// The command registers, written alone by the motor control page.
inline constexpr uint16_t kStopCommandRegister = 32;
inline constexpr uint16_t kRunTargetRegister = 33;  // a pair: 33 high half, 34 low half
inline constexpr uint16_t kPhaseLearningRegister = 35;

// What the window does with a register right after it was stored from a read reply.
enum class Shown : uint8_t {
    StoredOnly,       // no control of its own: the first half of a pair, R9, the command registers
    Decimal,          // the unsigned value, "%d"
    Hundredths,       // value × 0.01 in single precision, "%.2f"
    Tenths,           // value × 0.1 in single precision, "%.2f"
    SignedTenths,     // the value as signed 16-bit × 0.1 in single precision, "%.2f"
    FirmwareVersion,  // high byte + low byte × 0.01 in single precision, "V%.2f"
    SignedPair,       // with the register before it, a signed 32-bit value, "%d"
    GainPair,         // with the register before it, unsigned 32-bit × 2^-15 in single precision, "%.3f"
    Level,            // "高" when not 0, else "低"
    FaultText,        // the fault code's text
    ModeText,         // the control mode's text
    Item,             // a combo box's selected item, no range check
    CheckMark,        // a check box, checked when not 0
    PhaseFirst,       // starts the phase text with both bytes, low first
    PhaseNext,        // appends both bytes
    PhaseLast,        // appends both bytes and puts the phase text into its field
};

// How a page control's value becomes the register(s) of its field.
enum class Encoding : uint8_t {
    ReadOnly,    // never written from a page
    Word,        // signed 32-bit integer text, low 16 bits
    Hundredths,  // decimal text × 100 truncated toward zero, low 16 bits
    Long,        // signed 32-bit integer text over two registers, high half first
    Gain,        // decimal text × 32768 truncated toward zero, low 32 bits over two registers
    Index,       // a combo box's selected item, none = 65535
    Flag,        // a check box, 1 or 0
    Phase,       // the six phase digits over three registers, two a register
};

// A list control's items, in the order of the values the register holds.
struct ItemList {
    const char* const* texts = nullptr;
    uint8_t count = 0;
};
template <size_t N>
constexpr ItemList Items(const char* const (&texts)[N]) {
    return {texts, uint8_t(N)};
}

// The lists' items, translatable in the context "Fields".
namespace items {
inline constexpr const char* kStudyStatus[] = {VELTRO9_TRANSLATABLE("Fields", "未学习"),
                                               VELTRO9_TRANSLATABLE("Fields", "已学习")};
inline constexpr const char* kStartLoad[] = {
    VELTRO9_TRANSLATABLE("Fields", "轻载"), VELTRO9_TRANSLATABLE("Fields", "中载"),
    VELTRO9_TRANSLATABLE("Fields", "重载"), VELTRO9_TRANSLATABLE("Fields", "小惯性负载"),
    VELTRO9_TRANSLATABLE("Fields", "大惯性负载")};
inline constexpr const char* kStopMode[] = {VELTRO9_TRANSLATABLE("Fields", "正常停止"),
                                            VELTRO9_TRANSLATABLE("Fields", "紧急停止"),
                                            VELTRO9_TRANSLATABLE("Fields", "自由停止")};
inline constexpr const char* kReversing[] = {VELTRO9_TRANSLATABLE("Fields", "正常换向"),
                                             VELTRO9_TRANSLATABLE("Fields", "急停换向")};
inline constexpr const char* kBaudRates[] = {"9600", "19200", "38400", "57600", "115200"};
inline constexpr const char* kLineModes[] = {
    VELTRO9_TRANSLATABLE("Fields", "无+1停止位"), VELTRO9_TRANSLATABLE("Fields", "偶+1停止位"),
    VELTRO9_TRANSLATABLE("Fields", "奇+1停止位"), VELTRO9_TRANSLATABLE("Fields", "无+2停止位")};
inline constexpr const char* kCanModes[] = {"CAN", "CANopen"};
inline constexpr const char* kCanBitRates[] = {"10kbps",  "20kbps",  "40kbps",  "50kbps",  "80kbps",
                                               "100kbps", "125kbps", "200kbps", "250kbps", "400kbps",
                                               "500kbps", "666kbps", "800kbps", "1Mbps"};
inline constexpr const char* kCanOpenStart[] = {VELTRO9_TRANSLATABLE("Fields", "预启动"),
                                                VELTRO9_TRANSLATABLE("Fields", "自启动")};
}  // namespace items

struct RegisterRow {
    uint16_t address;
    const char* key;      // the backup key, or the register's name where it has none
    Shown shown;
    const char* control;  // the control that shows or edits the register, "" for none
    Encoding encoding;    // the encoding of the field the register belongs to
    uint8_t writeStep;    // 1-based place of the field in its block's write; only on a field's first register
    uint8_t backupStep;   // 1-based place of the key in the backup file; 0 when not backed up
    // The field's name in messages about it and on the command line: on a written field's first
    // register, on the showing register of a read-only one; "" elsewhere.
    const char* caption = "";
    // The unit its value is shown in ("" for none), and a list's items; beside the caption.
    const char* unit = "";
    ItemList items = {};

    // The first register of its field: the one a page's text is encoded from.
    constexpr bool StartsField() const { return writeStep != 0; }
};

inline constexpr RegisterRow kRegisterMap[] = {
    // Device information
    {0, "device_id", Shown::Decimal, "Label28", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "设备标识号")},
    {1, "firmware_version", Shown::FirmwareVersion, "Label29", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "固件版本")},
    {2, "max_current", Shown::Hundredths, "Label30", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "最大电流"), "A"},
    // Live status
    {8, "current", Shown::Hundredths, "Label33", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "电流"), "A"},
    {9, "speed_h", Shown::StoredOnly, "", Encoding::ReadOnly, 0, 0},
    {10, "speed_l", Shown::SignedPair, "Label34", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "速度"), "RPM"},
    {11, "abnormal_state", Shown::FaultText, "Label47", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "异常状态")},
    {12, "internal_voltage", Shown::Decimal, "Label38", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "内部电压"), "mV"},
    {13, "external_voltage", Shown::Decimal, "Label39", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "外部电压"), "mV"},
    {14, "sq1_level", Shown::Level, "Label42", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "SQ1 电平")},
    {15, "sq2_level", Shown::Level, "Label43", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "SQ2 电平")},
    {16, "enable_level", Shown::Level, "Label45", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "使能电平")},
    {17, "brake_level", Shown::Level, "Label46", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "刹车电平")},
    {18, "direction_level", Shown::Level, "Label16", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "方向电平")},
    {19, "control_mode", Shown::ModeText, "Label20", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "控制模式")},
    {20, "load_rate", Shown::SignedTenths, "Label44", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "负载率"), "%"},
    {21, "input_pwm", Shown::Tenths, "Label36", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "输入PWM"), "%"},
    {22, "voltage", Shown::Decimal, "Label68", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "电压"), "V"},
    {23, "temperature", Shown::Decimal, "Label71", Encoding::ReadOnly, 0, 0,
     VELTRO9_TRANSLATABLE("Fields", "温度"), "℃"},
    // Commands (written by the motor control page, never read); the run target is Edit3's text
    {32, "stop_command", Shown::StoredOnly, "", Encoding::ReadOnly, 0, 0},
    {33, "run_target_h", Shown::StoredOnly, "Edit3", Encoding::Long, 1, 0,
     VELTRO9_TRANSLATABLE("Fields", "控制目标")},
    {34, "run_target_l", Shown::StoredOnly, "Edit3", Encoding::Long, 0, 0},
    {35, "phase_learning", Shown::StoredOnly, "", Encoding::ReadOnly, 0, 0},
    // Motor parameters
    {40, "rate_current", Shown::Hundredths, "Edit6", Encoding::Hundredths, 1, 1,
     VELTRO9_TRANSLATABLE("Fields", "额定电流(A)"), "A"},
    {41, "max_speed_h", Shown::StoredOnly, "Edit12", Encoding::Long, 2, 2,
     VELTRO9_TRANSLATABLE("Fields", "最大转速(RPM)"), "RPM"},
    {42, "max_speed_l", Shown::SignedPair, "Edit12", Encoding::Long, 0, 3},
    {43, "min_speed_h", Shown::StoredOnly, "Edit8", Encoding::Long, 3, 11,
     VELTRO9_TRANSLATABLE("Fields", "最小转速(RPM)"), "RPM"},
    {44, "min_speed_l", Shown::SignedPair, "Edit8", Encoding::Long, 0, 12},
    {45, "polse", Shown::Decimal, "Edit17", Encoding::Word, 8, 6,
     VELTRO9_TRANSLATABLE("Fields", "电机极对数(对)"), VELTRO9_TRANSLATABLE("Fields", "对")},
    {46, "phase_1_2", Shown::PhaseFirst, "Edit37", Encoding::Phase, 9, 7,
     VELTRO9_TRANSLATABLE("Fields", "电机相序数据")},
    {47, "phase_3_4", Shown::PhaseNext, "Edit37", Encoding::Phase, 0, 8},
    {48, "phase_5_6", Shown::PhaseLast, "Edit37", Encoding::Phase, 0, 9},
    {49, "study_status", Shown::Item, "ComboBox8", Encoding::Index, 10, 10,
     VELTRO9_TRANSLATABLE("Fields", "电机学习状态"), "", Items(items::kStudyStatus)},
    {50, "motor_no_hall_start_load", Shown::Item, "ComboBox3", Encoding::Index, 12, 13,
     VELTRO9_TRANSLATABLE("Fields", "无感启动负载"), "", Items(items::kStartLoad)},
    {51, "default_inc_acc", Shown::Decimal, "Edit4", Encoding::Word, 4, 4,
     VELTRO9_TRANSLATABLE("Fields", "闭环加速加速度(RPM/S)"), "RPM/S"},
    {52, "default_dec_acc", Shown::Decimal, "Edit14", Encoding::Word, 5, 5,
     VELTRO9_TRANSLATABLE("Fields", "闭环减速加速度(RPM/S)"), "RPM/S"},
    {53, "default_inc_acc_pwm", Shown::Decimal, "Edit19", Encoding::Word, 6, 15,
     VELTRO9_TRANSLATABLE("Fields", "开环加速加速度(%/S)"), "%/S"},
    {54, "default_dec_acc_pwm", Shown::Decimal, "Edit20", Encoding::Word, 7, 16,
     VELTRO9_TRANSLATABLE("Fields", "开环减速加速度(%/S)"), "%/S"},
    {55, "motor_en_stop_mode", Shown::Item, "ComboBox9", Encoding::Index, 11, 14,
     VELTRO9_TRANSLATABLE("Fields", "停机模式"), "", Items(items::kStopMode)},
    {56, "auto_exchang_dir_mode", Shown::Item, "ComboBox10", Encoding::Index, 13, 17,
     VELTRO9_TRANSLATABLE("Fields", "自动换向模式"), "", Items(items::kReversing)},
    {57, "lock_current", Shown::Hundredths, "Edit22", Encoding::Hundredths, 14, 18,
     VELTRO9_TRANSLATABLE("Fields", "停机锁相电流(A)"), "A"},
    // System parameters: each range keeps its upper bound at the lower address
    {64, "blcok_stop_time", Shown::Decimal, "Edit28", Encoding::Word, 1, 19,
     VELTRO9_TRANSLATABLE("Fields", "堵转停机时间(毫秒)"), VELTRO9_TRANSLATABLE("Fields", "毫秒")},
    {65, "shut_down_current", Shown::Hundredths, "Edit9", Encoding::Hundredths, 2, 20,
     VELTRO9_TRANSLATABLE("Fields", "过流关闭电流(A)"), "A"},
    {66, "internal_input_max", Shown::Decimal, "Edit7", Encoding::Word, 4, 23,
     VELTRO9_TRANSLATABLE("Fields", "内部有效电压上限(mV)"), "mV"},
    {67, "internal_input_min", Shown::Decimal, "Edit5", Encoding::Word, 3, 21,
     VELTRO9_TRANSLATABLE("Fields", "内部有效电压下限(mV)"), "mV"},
    {68, "external_input_max", Shown::Decimal, "Edit13", Encoding::Word, 6, 24,
     VELTRO9_TRANSLATABLE("Fields", "外部有效电压上限(mV)"), "mV"},
    {69, "external_input_min", Shown::Decimal, "Edit11", Encoding::Word, 5, 22,
     VELTRO9_TRANSLATABLE("Fields", "外部有效电压下限(mV)"), "mV"},
    {70, "max_voltage", Shown::Decimal, "Edit10", Encoding::Word, 9, 26,
     VELTRO9_TRANSLATABLE("Fields", "工作电压上限(V)"), "V"},
    {71, "min_voltage", Shown::Decimal, "Edit54", Encoding::Word, 8, 25,
     VELTRO9_TRANSLATABLE("Fields", "工作电压下限(V)"), "V"},
    {72, "voltage_detect", Shown::CheckMark, "CheckBox2", Encoding::Flag, 7, 27,
     VELTRO9_TRANSLATABLE("Fields", "工作电压异常报警")},
    // PID parameters (Q15 gains)
    {74, "speed_pi_p_h", Shown::StoredOnly, "Edit29", Encoding::Gain, 1, 28,
     VELTRO9_TRANSLATABLE("Fields", "速度 PID 参数 Kp")},
    {75, "speed_pi_p_l", Shown::GainPair, "Edit29", Encoding::Gain, 0, 29},
    {76, "speed_pi_i_h", Shown::StoredOnly, "Edit30", Encoding::Gain, 2, 30,
     VELTRO9_TRANSLATABLE("Fields", "速度 PID 参数 Ki")},
    {77, "speed_pi_i_l", Shown::GainPair, "Edit30", Encoding::Gain, 0, 31},
    {78, "speed_pi_d_h", Shown::StoredOnly, "Edit21", Encoding::Gain, 3, 32,
     VELTRO9_TRANSLATABLE("Fields", "速度 PID 参数 Kd")},
    {79, "speed_pi_d_l", Shown::GainPair, "Edit21", Encoding::Gain, 0, 33},
    // RS-485 parameters: the driver's own link, not the program's
    {80, "comm_stop_time", Shown::Decimal, "Edit27", Encoding::Word, 1, 34,
     VELTRO9_TRANSLATABLE("Fields", "485通信中断制动时间(秒)"), VELTRO9_TRANSLATABLE("Fields", "秒")},
    {81, "device_add", Shown::Decimal, "Edit53", Encoding::Word, 2, 35,
     VELTRO9_TRANSLATABLE("Fields", "设备地址")},
    {82, "usart_baudrate", Shown::Item, "ComboBox11", Encoding::Index, 3, 36,
     VELTRO9_TRANSLATABLE("Fields", "串口波特率"), "", Items(items::kBaudRates)},
    {83, "usart_check", Shown::Item, "ComboBox12", Encoding::Index, 4, 37,
     VELTRO9_TRANSLATABLE("Fields", "检验方式"), "", Items(items::kLineModes)},
    // CAN parameters (ComboBox7 and Edit18 are hidden, and handled like the others)
    {84, "can_mode", Shown::Item, "ComboBox6", Encoding::Index, 4, 41,
     VELTRO9_TRANSLATABLE("Fields", "CAN模式"), "", Items(items::kCanModes)},
    {85, "can_id", Shown::Decimal, "Edit16", Encoding::Word, 2, 39,
     VELTRO9_TRANSLATABLE("Fields", "CAN节点ID")},
    {86, "can_baudrate", Shown::Item, "ComboBox4", Encoding::Index, 3, 40,
     VELTRO9_TRANSLATABLE("Fields", "CAN波特率"), "", Items(items::kCanBitRates)},
    {87, "canopen_self_start", Shown::Item, "ComboBox7", Encoding::Index, 5, 42,
     VELTRO9_TRANSLATABLE("Fields", "CANopen启动模式"), "", Items(items::kCanOpenStart)},
    {88, "canopen_heart_beat", Shown::Decimal, "Edit18", Encoding::Word, 6, 43,
     VELTRO9_TRANSLATABLE("Fields", "心跳时间(mS)"), "mS"},
    {89, "can_comm_stop_time", Shown::Decimal, "Edit15", Encoding::Word, 1, 38,
     VELTRO9_TRANSLATABLE("Fields", "CAN通信中断制动时间(秒)"), VELTRO9_TRANSLATABLE("Fields", "秒")},
};

// The register whose backup key is `key`, found in the table while compiling: a key the table
// lacks does not compile.
constexpr uint16_t RegisterOfKey(std::string_view key) {
    for (const RegisterRow& row : kRegisterMap)
        if (key == row.key) return row.address;
    throw "no register has this key";
}

// The driver's own RS-485 link, which logic that moves the master with it names.
inline constexpr uint16_t kDeviceAddressRegister = RegisterOfKey("device_add");
inline constexpr uint16_t kLineBaudRegister = RegisterOfKey("usart_baudrate");
inline constexpr uint16_t kLineCheckRegister = RegisterOfKey("usart_check");
inline constexpr uint16_t kCanIdRegister = RegisterOfKey("can_id");

// The row of a register, or nullptr for an address of no block.
const RegisterRow* FindRegister(uint32_t address);

// The row whose key (or name) is `key`, compared without case; nullptr when there is none.
const RegisterRow* FindRegisterByKey(const char* key);

// The first register of the field a control edits; nullptr for a control of no field.
const RegisterRow* FindField(const char* control);

// How many registers a field of this encoding spans: two for a pair, three for the phase text.
constexpr size_t FieldRegisters(Encoding encoding) {
    return encoding == Encoding::Long || encoding == Encoding::Gain ? 2 : encoding == Encoding::Phase ? 3 : 1;
}

// The fields of a written block in the order its set handler takes them: one row per field, the
// field's first register (a pair or the phase text counts once).
std::vector<const RegisterRow*> WriteOrder(RegisterBlock block);

// The backed-up registers in the order their keys are written.
std::vector<const RegisterRow*> BackupOrder();

// The values a register takes: a list's items, a check box's two states, a driver address a
// master can reach, at least one pole pair; 0 to 65535 for the rest. A phase register's digits
// are checked over all three (IsPhaseSequence).
struct ValueRange {
    uint16_t min;
    uint16_t max;
    constexpr bool Holds(uint32_t value) const { return value >= min && value <= max; }
};
ValueRange AllowedValues(const RegisterRow& row);

// The links a driver is reached by: its RS-485 address and line, and its CAN node id. Writing them
// moves the driver away from the master that wrote them.
bool IsLinkRegister(const RegisterRow& row);

// A text the operator could type into a field of this encoding, for messages: "100", "1.50" ...;
// "" for the encodings that take no text.
const char* ExampleText(Encoding encoding);

}  // namespace veltro9
