// The main window's controls, pages, tab order and menu as the operator finds them at start.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs.h"
#include "form_controls.h"
#include "windows/mainform.h"
#include "test_context.h"

namespace {

// The value picks the class name in ClassOf and the accessor in ShownText, so a new kind needs a
// case in both switches.
enum class Kind { Label, Edit, Combo, Button, Check, Group, Radio };
// Besides the text alignment, this tells ExpectPlace which edge of a label is fixed. Left and
// Right may be given to labels only, because ExpectAlignment casts the widget to QLabel for both
// of them; other controls use None.
enum class Align { None, Left, Right };

// -1: the value follows the text (auto-sized labels) and is not checked.
struct ControlRow {
    // Qt object name, looked up with findChild through the whole widget tree. It has to be unique
    // in the window, since the lookup returns a single match.
    const char* name;
    Kind kind;
    // Object name of the direct parent. A control that sits one container deeper than stated here
    // fails, even if it appears at the same spot on screen.
    const char* parent;
    const char* text;  // caption, title, edit text or the combo box's shown text
    // Pixels relative to the parent widget, not to the window. Each number can be switched off on
    // its own with -1, except the left of a right-aligned label, which is compared in any case.
    int left, top, width, height;
    Align align;
    // The widget's own hidden flag, not whether it can be seen. A control on a tab page that is
    // not in front still counts as not hidden.
    bool hidden;
};

// Start state of the form, one row per control. An empty text is an expectation too: the parameter
// fields begin blank, while Edit52 begins with "1" and Edit3 with "200". The text of a combo box
// here must agree with its start index in kCombos. The radio items give -1 for their whole place,
// so only their parent, text and state are compared.
constexpr ControlRow kControls[] = {
    {"GroupBox1", Kind::Group, "centralwidget", "设备信息", 506, 4, 193, 133, Align::None, false},
    {"Label8", Kind::Label, "GroupBox1", "设备标识号：", 31, 21, 72, -1, Align::Right, false},
    {"Label28", Kind::Label, "GroupBox1", "--", 104, 21, -1, -1, Align::Left, false},
    {"Label9", Kind::Label, "GroupBox1", "固件版本：", 43, 43, 60, -1, Align::Right, false},
    {"Label29", Kind::Label, "GroupBox1", "--", 104, 43, -1, -1, Align::Left, false},
    {"Label10", Kind::Label, "GroupBox1", "最大电流(A)：", 30, 64, 73, -1, Align::Right, false},
    {"Label30", Kind::Label, "GroupBox1", "--", 104, 65, -1, -1, Align::Left, false},
    {"Button7", Kind::Button, "GroupBox1", "读取信息", 64, 93, 75, 25, Align::None, false},
    {"GroupBox2", Kind::Group, "centralwidget", "实时信息", 507, 141, 193, 400, Align::None, false},
    {"Label13", Kind::Label, "GroupBox2", "电流(A)：", 54, 21, 49, -1, Align::Right, false},
    {"Label33", Kind::Label, "GroupBox2", "--", 105, 21, -1, -1, Align::Left, false},
    {"Label14", Kind::Label, "GroupBox2", "速度(RPM)：", 38, 42, 66, -1, Align::Right, false},
    {"Label34", Kind::Label, "GroupBox2", "--", 105, 42, -1, -1, Align::Left, false},
    {"Label24", Kind::Label, "GroupBox2", "负载率(%)：", 42, 63, 63, -1, Align::Right, false},
    {"Label44", Kind::Label, "GroupBox2", "--", 105, 63, -1, -1, Align::Left, false},
    {"Label18", Kind::Label, "GroupBox2", "内部 电压(mV)：", 20, 83, 86, -1, Align::Right, false},
    {"Label38", Kind::Label, "GroupBox2", "--", 105, 81, -1, -1, Align::Left, false},
    {"Label19", Kind::Label, "GroupBox2", "外部 电压(mV)：", 18, 105, 86, -1, Align::Right, false},
    {"Label39", Kind::Label, "GroupBox2", "--", 105, 101, -1, -1, Align::Left, false},
    {"Label22", Kind::Label, "GroupBox2", "SQ1 电平：", 45, 127, 60, -1, Align::Right, false},
    {"Label42", Kind::Label, "GroupBox2", "--", 104, 124, -1, -1, Align::Left, false},
    {"Label23", Kind::Label, "GroupBox2", "SQ2 电平：", 45, 148, 60, -1, Align::Right, false},
    {"Label43", Kind::Label, "GroupBox2", "--", 104, 146, -1, -1, Align::Left, false},
    {"Label25", Kind::Label, "GroupBox2", "使能电平：", 45, 170, 60, -1, Align::Right, false},
    {"Label45", Kind::Label, "GroupBox2", "--", 105, 167, -1, -1, Align::Left, false},
    {"Label26", Kind::Label, "GroupBox2", "刹车电平：", 45, 193, 60, -1, Align::Right, false},
    {"Label46", Kind::Label, "GroupBox2", "--", 105, 191, -1, -1, Align::Left, false},
    {"Label15", Kind::Label, "GroupBox2", "方向电平：", 45, 214, 60, -1, Align::Right, false},
    {"Label16", Kind::Label, "GroupBox2", "--", 105, 212, -1, -1, Align::Left, false},
    {"Label35", Kind::Label, "GroupBox2", "输入PWM (%)：", 23, 233, 81, -1, Align::Right, false},
    {"Label36", Kind::Label, "GroupBox2", "--", 104, 230, -1, -1, Align::Left, false},
    {"Label17", Kind::Label, "GroupBox2", "控制模式：", 45, 253, 60, -1, Align::Right, false},
    {"Label20", Kind::Label, "GroupBox2", "--", 105, 250, -1, -1, Align::Left, false},
    {"Label67", Kind::Label, "GroupBox2", "电压(V)：", 54, 273, 49, -1, Align::Right, false},
    {"Label68", Kind::Label, "GroupBox2", "--", 104, 273, -1, -1, Align::Left, false},
    {"Label70", Kind::Label, "GroupBox2", "温度(℃)：", 51, 292, 53, -1, Align::Right, false},
    {"Label71", Kind::Label, "GroupBox2", "--", 103, 294, -1, -1, Align::Left, false},
    {"Label27", Kind::Label, "GroupBox2", "异常状态：", 44, 314, 60, -1, Align::Right, false},
    {"Label47", Kind::Label, "GroupBox2", "--", 101, 313, -1, -1, Align::Left, false},
    {"CheckBox1", Kind::Check, "GroupBox2", "自动更新", 19, 339, 97, 17, Align::None, false},
    {"Button8", Kind::Button, "GroupBox2", "读取信息", 62, 363, 75, 26, Align::None, false},
    {"GroupBox3", Kind::Group, "centralwidget", "通讯设置", 1, 5, 500, 90, Align::None, false},
    {"Label2", Kind::Label, "GroupBox3", "串口号", 25, 26, 36, 15, Align::Right, false},
    {"ComboBox1", Kind::Combo, "GroupBox3", "COM0", 64, 24, 141, 23, Align::None, false},
    {"Label3", Kind::Label, "GroupBox3", "波特率", 224, 27, 36, 15, Align::Right, false},
    {"ComboBox2", Kind::Combo, "GroupBox3", "9600", 264, 24, 73, 23, Align::None, false},
    {"Label6", Kind::Label, "GroupBox3", "校 验", 355, 27, 27, 15, Align::Right, false},
    {"ComboBox5", Kind::Combo, "GroupBox3", "无+1停止位", 386, 25, 89, 23, Align::None, false},
    {"Label4", Kind::Label, "GroupBox3", "设备地址", 24, 57, 48, 15, Align::Right, false},
    {"Edit52", Kind::Edit, "GroupBox3", "1", 79, 55, 83, 23, Align::None, false},
    {"Label129", Kind::Label, "GroupBox3", "(1~255,0为广播)", 168, 57, 81, 15, Align::Left, false},
    {"CheckBox3", Kind::Check, "GroupBox3", "自动更新参数", 270, 57, 97, 17, Align::None, false},
    {"Button5", Kind::Button, "GroupBox3", "打开串口", 381, 54, 91, 25, Align::None, false},
    {"GroupBox7", Kind::Group, "TabSheet1", "控制", 2, 3, 492, 238, Align::None, false},
    {"Label21", Kind::Label, "GroupBox7", "闭环控制时，控制目标为速度，单位为RPM；", 39, 51, 240, 15, Align::Right, false},
    {"Label31", Kind::Label, "GroupBox7", "开环控制时，控制目标为PWM，范围1~1000；", 35, 81, 243, 15, Align::Right, false},
    {"Label49", Kind::Label, "GroupBox7", "控制目标", 39, 124, 48, 15, Align::Right, false},
    {"Edit3", Kind::Edit, "GroupBox7", "200", 90, 121, 121, 23, Align::None, false},
    {"RadioGroup2", Kind::Group, "GroupBox7", "停止方式", 330, 31, 129, 123, Align::None, false},
    {"RadioGroup2Item0", Kind::Radio, "RadioGroup2", "正常停止", -1, -1, -1, -1, Align::None, false},
    {"RadioGroup2Item1", Kind::Radio, "RadioGroup2", "紧急停止", -1, -1, -1, -1, Align::None, false},
    {"RadioGroup2Item2", Kind::Radio, "RadioGroup2", "自由停止", -1, -1, -1, -1, Align::None, false},
    {"Button1", Kind::Button, "GroupBox7", "启  动", 128, 180, 75, 25, Align::None, false},
    {"Button4", Kind::Button, "GroupBox7", "停  止", 361, 180, 75, 25, Align::None, false},
    {"GroupBox8", Kind::Group, "TabSheet1", "测试", 2, 244, 491, 68, Align::None, false},
    {"Button16", Kind::Button, "GroupBox8", "相序学习", 130, 25, 75, 25, Align::None, false},
    {"Button17", Kind::Button, "GroupBox8", "停止学习", 363, 25, 75, 25, Align::None, false},
    {"Label53", Kind::Label, "TabSheet2", "额定电流(A)", 17, 21, 61, -1, Align::Right, false},
    {"Edit6", Kind::Edit, "TabSheet2", "", 82, 18, 49, 23, Align::None, false},
    {"Label65", Kind::Label, "TabSheet2", "电机极对数(对)", 309, 18, 78, -1, Align::Right, false},
    {"Edit17", Kind::Edit, "TabSheet2", "", 390, 17, 49, 23, Align::None, false},
    {"Label55", Kind::Label, "TabSheet2", "最小转速(RPM)", 16, 59, 78, -1, Align::Right, false},
    {"Edit8", Kind::Edit, "TabSheet2", "", 98, 55, 49, 23, Align::None, false},
    {"Label59", Kind::Label, "TabSheet2", "最大转速(RPM)", 310, 58, 78, -1, Align::Right, false},
    {"Edit12", Kind::Edit, "TabSheet2", "", 392, 55, 49, 23, Align::None, false},
    {"Label32", Kind::Label, "TabSheet2", "闭环加速加速度(RPM/S)", 16, 94, 124, -1, Align::Right, false},
    {"Edit4", Kind::Edit, "TabSheet2", "", 143, 92, 49, 23, Align::None, false},
    {"Label61", Kind::Label, "TabSheet2", "闭环减速加速度(RPM/S)", 309, 96, 124, -1, Align::Right, false},
    {"Edit14", Kind::Edit, "TabSheet2", "", 436, 93, 49, 23, Align::None, false},
    {"Label62", Kind::Label, "TabSheet2", "开环加速加速度(%/S)", 17, 131, 109, -1, Align::Right, false},
    {"Edit19", Kind::Edit, "TabSheet2", "", 129, 129, 63, 23, Align::None, false},
    {"Label63", Kind::Label, "TabSheet2", "开环减速加速度(%/S)", 308, 133, 109, -1, Align::Right, false},
    {"Edit20", Kind::Edit, "TabSheet2", "", 422, 130, 60, 23, Align::None, false},
    {"Label69", Kind::Label, "TabSheet2", "电机相序数据", 15, 171, 72, -1, Align::Right, false},
    {"Edit37", Kind::Edit, "TabSheet2", "", 90, 168, 131, 23, Align::None, false},
    {"Label102", Kind::Label, "TabSheet2", "电机学习状态", 309, 170, 72, -1, Align::Right, false},
    {"ComboBox8", Kind::Combo, "TabSheet2", "", 386, 167, 77, 23, Align::None, false},
    {"Label41", Kind::Label, "TabSheet2", "无感启动负载", 14, 209, 72, -1, Align::Right, false},
    {"ComboBox3", Kind::Combo, "TabSheet2", "", 90, 205, 119, 23, Align::None, false},
    {"Label66", Kind::Label, "TabSheet2", "停机模式", 309, 209, 48, -1, Align::Right, false},
    {"ComboBox9", Kind::Combo, "TabSheet2", "", 361, 205, 116, 23, Align::None, false},
    {"Label72", Kind::Label, "TabSheet2", "自动换向模式", 13, 246, 72, -1, Align::Right, false},
    {"ComboBox10", Kind::Combo, "TabSheet2", "", 88, 243, 90, 23, Align::None, false},
    {"Label73", Kind::Label, "TabSheet2", "停机锁相电流(A)", 307, 247, 85, -1, Align::Right, false},
    {"Edit22", Kind::Edit, "TabSheet2", "", 396, 244, 56, 23, Align::None, false},
    {"Button9", Kind::Button, "TabSheet2", "读    取", 88, 280, 75, 25, Align::None, false},
    {"Button10", Kind::Button, "TabSheet2", "设    置", 341, 281, 75, 25, Align::None, false},
    {"Label5", Kind::Label, "TabSheet3", "内部有效电压范围(mV)", 13, 41, 119, -1, Align::Right, false},
    {"Edit5", Kind::Edit, "TabSheet3", "", 136, 39, 40, 23, Align::None, false},
    {"Label11", Kind::Label, "TabSheet3", "-", 179, 42, -1, -1, Align::Right, false},
    {"Edit7", Kind::Edit, "TabSheet3", "", 186, 39, 40, 23, Align::None, false},
    {"Label37", Kind::Label, "TabSheet3", "外部有效电压范围(mV)", 13, 100, 119, -1, Align::Right, false},
    {"Edit11", Kind::Edit, "TabSheet3", "", 136, 98, 40, 23, Align::None, false},
    {"Label40", Kind::Label, "TabSheet3", "-", 179, 101, -1, -1, Align::Right, false},
    {"Edit13", Kind::Edit, "TabSheet3", "", 186, 98, 40, 23, Align::None, false},
    {"Label134", Kind::Label, "TabSheet3", "工作电压(V)", 14, 161, 61, -1, Align::Right, false},
    {"Edit54", Kind::Edit, "TabSheet3", "", 79, 157, 49, 23, Align::None, false},
    {"Label12", Kind::Label, "TabSheet3", "-", 135, 160, -1, -1, Align::Right, false},
    {"Edit10", Kind::Edit, "TabSheet3", "", 146, 157, 49, 23, Align::None, false},
    {"Label56", Kind::Label, "TabSheet3", "过流关闭电流(A)", 308, 41, 85, -1, Align::Right, false},
    {"Edit9", Kind::Edit, "TabSheet3", "", 396, 38, 48, 23, Align::None, false},
    {"Label87", Kind::Label, "TabSheet3", "堵转", 310, 99, 24, -1, Align::Right, false},
    {"Edit28", Kind::Edit, "TabSheet3", "", 337, 97, 48, 23, Align::None, false},
    {"Label89", Kind::Label, "TabSheet3", "毫秒停机", 388, 100, -1, -1, Align::Left, false},
    {"CheckBox2", Kind::Check, "TabSheet3", "工作电压异常报警", 308, 161, 133, 17, Align::None, false},
    {"Button11", Kind::Button, "TabSheet3", "读    取", 88, 237, 75, 25, Align::None, false},
    {"Button12", Kind::Button, "TabSheet3", "设    置", 352, 237, 75, 25, Align::None, false},
    {"Label90", Kind::Label, "TabSheet4", "速度 PID 参数：", 64, 97, 84, -1, Align::Right, false},
    {"Label91", Kind::Label, "TabSheet4", "Kp", 151, 95, -1, -1, Align::Left, false},
    {"Edit29", Kind::Edit, "TabSheet4", "", 167, 93, 65, 23, Align::None, false},
    {"Label92", Kind::Label, "TabSheet4", "Ki", 241, 96, -1, -1, Align::Left, false},
    {"Edit30", Kind::Edit, "TabSheet4", "", 257, 92, 65, 23, Align::None, false},
    {"Label64", Kind::Label, "TabSheet4", "Kd", 326, 95, -1, -1, Align::Left, false},
    {"Edit21", Kind::Edit, "TabSheet4", "", 342, 91, 65, 23, Align::None, false},
    {"Button13", Kind::Button, "TabSheet4", "读    取", 64, 202, 75, 25, Align::None, false},
    {"Button14", Kind::Button, "TabSheet4", "设    置", 328, 203, 75, 25, Align::None, false},
    {"GroupBox5", Kind::Group, "TabSheet5", "485通讯", 2, 0, 489, 141, Align::None, false},
    {"Label86", Kind::Label, "GroupBox5", "通信中断", 32, 25, -1, -1, Align::Right, false},
    {"Edit27", Kind::Edit, "GroupBox5", "", 84, 24, 54, 23, Align::None, false},
    {"Label88", Kind::Label, "GroupBox5", "秒制动", 145, 26, -1, -1, Align::Left, false},
    {"Label130", Kind::Label, "GroupBox5", "设备地址", 300, 27, -1, -1, Align::Right, false},
    {"Edit53", Kind::Edit, "GroupBox5", "", 352, 25, 89, 23, Align::None, false},
    {"Label84", Kind::Label, "GroupBox5", "串口波特率", 28, 62, -1, -1, Align::Right, false},
    {"ComboBox11", Kind::Combo, "GroupBox5", "", 92, 58, 114, 23, Align::None, false},
    {"Label85", Kind::Label, "GroupBox5", "检验方式", 299, 62, -1, -1, Align::Right, false},
    {"ComboBox12", Kind::Combo, "GroupBox5", "", 350, 58, 123, 23, Align::None, false},
    {"Button2", Kind::Button, "GroupBox5", "读    取", 64, 97, 75, 25, Align::None, false},
    {"Button3", Kind::Button, "GroupBox5", "设    置", 328, 97, 75, 25, Align::None, false},
    {"GroupBox6", Kind::Group, "TabSheet5", "CAN通讯", 3, 143, 489, 172, Align::None, false},
    {"Label57", Kind::Label, "GroupBox6", "模式", 24, 28, -1, -1, Align::Right, false},
    {"ComboBox6", Kind::Combo, "GroupBox6", "", 51, 24, 107, 23, Align::None, false},
    {"Label52", Kind::Label, "GroupBox6", "节点ID", 294, 27, -1, -1, Align::Right, false},
    {"Edit16", Kind::Edit, "GroupBox6", "", 333, 25, 89, 23, Align::None, false},
    {"Label54", Kind::Label, "GroupBox6", "波特率", 24, 62, -1, -1, Align::Right, false},
    {"ComboBox4", Kind::Combo, "GroupBox6", "", 64, 58, 106, 23, Align::None, false},
    {"Label50", Kind::Label, "GroupBox6", "通信中断", 296, 59, -1, -1, Align::Right, false},
    {"Edit15", Kind::Edit, "GroupBox6", "", 348, 58, 54, 23, Align::None, false},
    {"Label51", Kind::Label, "GroupBox6", "秒制动", 408, 60, -1, -1, Align::Left, false},
    {"Label60", Kind::Label, "GroupBox6", "CANopen启动模式", 22, 95, -1, -1, Align::Right, true},
    {"ComboBox7", Kind::Combo, "GroupBox6", "", 122, 91, 87, 23, Align::None, true},
    {"Label58", Kind::Label, "GroupBox6", "心跳时间(mS)", 296, 92, -1, -1, Align::Right, true},
    {"Edit18", Kind::Edit, "GroupBox6", "", 370, 91, 54, 23, Align::None, true},
    {"Button6", Kind::Button, "GroupBox6", "读    取", 64, 130, 75, 25, Align::None, false},
    {"Button15", Kind::Button, "GroupBox6", "设    置", 328, 130, 75, 25, Align::None, false},
    {"GroupBox4", Kind::Group, "centralwidget", "通讯数据", 0, 446, 505, 96, Align::None, false},
    {"Label1", Kind::Label, "GroupBox4", "发送", 21, 27, -1, -1, Align::Right, false},
    {"Edit1", Kind::Edit, "GroupBox4", "", 48, 26, 425, 23, Align::None, false},
    {"Label7", Kind::Label, "GroupBox4", "接收", 22, 65, -1, -1, Align::Right, false},
    {"Edit2", Kind::Edit, "GroupBox4", "", 48, 62, 425, 23, Align::None, false},
};

// The names go to QObject::inherits, so a subclass of the named class passes as well. Combo boxes
// are held to DropDownComboBox, and a plain QComboBox would fail. The switch has no default, which
// lets a compiler warn when a new Kind has no case.
const char* ClassOf(Kind kind) {
    switch (kind) {
        case Kind::Label: return "QLabel";
        case Kind::Edit: return "QLineEdit";
        case Kind::Combo: return "DropDownComboBox";
        case Kind::Button: return "QPushButton";
        case Kind::Check: return "QCheckBox";
        case Kind::Group: return "QGroupBox";
        case Kind::Radio: return "QRadioButton";
    }
    // Reached only by a value outside the enumeration. No class has an empty name, so the inherits
    // check then fails instead of passing by accident.
    return "";
}

// The casts are not checked at run time, so the kind must match the real class of the widget.
QString ShownText(const QWidget* widget, Kind kind) {
    switch (kind) {
        case Kind::Label: return static_cast<const QLabel*>(widget)->text();
        case Kind::Edit: return static_cast<const QLineEdit*>(widget)->text();
        // For an editable combo box this is the text in its edit field, which can be filled while
        // no item is selected. ComboBox5 is such a case: it shows "无+1停止位" at index -1.
        case Kind::Combo: return static_cast<const QComboBox*>(widget)->currentText();
        case Kind::Group: return static_cast<const QGroupBox*>(widget)->title();
        // Push buttons, check boxes and radio buttons share the text() of their base class
        // QAbstractButton, so one cast serves the three.
        case Kind::Button:
        case Kind::Check:
        case Kind::Radio: return static_cast<const QAbstractButton*>(widget)->text();
    }
    // A null QString, which becomes an empty std::string in the caller's comparison.
    return {};
}

// Labels keep their designed place and grow only when the installed font needs more room:
// a right-aligned caption keeps its right edge, a left-aligned one its left edge.
void ExpectPlace(const QWidget* widget, const ControlRow& row) {
    // geometry() is relative to the parent, the same coordinates the table uses.
    const QRect place = widget->geometry();
    // Only the radio items carry -1 here; labels have a fixed top even when their size follows the
    // font.
    if (row.top >= 0) {
        EXPECT_EQ(place.top(), row.top);
    }
    if (row.height >= 0) {
        EXPECT_EQ(place.height(), row.height);
    }
    // The right edge is compared as left plus width, since QRect::right() is one less than that
    // sum. Label8 has 31 + 72 = 103: if a wider font makes it 80 pixels wide, it must start at 23,
    // and 23 + 80 is 103 again.
    if (row.align == Align::Right) {
        // Without a designed width, as for Label11, there is no right edge to compare and only the
        // left limit below applies.
        if (row.width >= 0) {
            EXPECT_EQ(place.left() + place.width(), row.left + row.width) << "right edge";
        }
        // Growth may push the left edge further left but never to the right of the designed place.
        // With the right edge fixed, this also means the label is not narrower than designed.
        EXPECT_LE(place.left(), row.left);
        // Leaves before the exact comparison of the left edge, which a right-aligned label that
        // has grown would fail.
        return;
    }
    // Left-aligned labels and controls without an alignment have to start at exactly the designed
    // column.
    if (row.left >= 0) {
        EXPECT_EQ(place.left(), row.left);
    }
    if (row.width >= 0) {
        // A left-aligned label may be wider than designed: Label129 passes at 81 pixels or more.
        // With Align::None the width is exact, so Button7 must be 75 pixels wide.
        if (row.align == Align::Left) {
            EXPECT_GE(place.width(), row.width);
        } else {
            EXPECT_EQ(place.width(), row.width);
        }
    }
}

void ExpectAlignment(const QWidget* widget, Align align) {
    // This return has to come before the cast below, because edits, buttons and groups also arrive
    // here and are not QLabel objects.
    if (align == Align::None) return;
    const Qt::Alignment expected = align == Align::Right ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment shown = static_cast<const QLabel*>(widget)->alignment();
    // alignment() holds horizontal and vertical flags in one value, so each part is masked out
    // before it is compared. Comparing the whole value with AlignRight would fail on the added
    // AlignVCenter.
    EXPECT_EQ(shown & Qt::AlignHorizontal_Mask, expected);
    EXPECT_EQ(shown & Qt::AlignVertical_Mask, Qt::AlignVCenter);
}

// GoogleTest builds a new fixture for each test, so each one gets its own form in its start state
// and no change carries over to the next. The form is built but not shown; a test that depends on
// the shown window calls show() itself.
class MainLayout : public ::testing::Test {
protected:
    // Members are built in the order of declaration and destroyed in reverse. The context and the
    // dialogs must stay above the form, which receives both in its constructor and is destroyed
    // before them.
    TestContext objects;
    RecordingDialogs dialogs;
    Tmainform form{objects.context, dialogs};
};

TEST_F(MainLayout, EveryControlHasItsKindTextPlaceAndVisibility) {
    for (const ControlRow& row : kControls) {
        // Adds the control's name to any failure in this pass of the loop; the messages would
        // otherwise not tell which row they belong to.
        SCOPED_TRACE(row.name);
        const auto* widget = form.findChild<QWidget*>(QString::fromUtf8(row.name));
        // ASSERT ends the test at the first control that is not found, because the lines below
        // dereference the pointer. The other checks use EXPECT, so one run can report several
        // differences.
        ASSERT_NE(widget, nullptr);
        // On failure the message adds the real class name, which inherits() alone would not
        // reveal.
        EXPECT_TRUE(widget->inherits(ClassOf(row.kind))) << widget->metaObject()->className();
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
        EXPECT_EQ(ShownText(widget, row.kind).toStdString(), row.text);
        ExpectPlace(widget, row);
        ExpectAlignment(widget, row.align);
        // isHidden() is used and not isVisible(), since the window is not shown here and
        // isVisible() would be false for every control. Four rows in the CAN group expect true:
        // Label60, ComboBox7, Label58 and Edit18.
        EXPECT_EQ(widget->isHidden(), row.hidden);
        // A widget also counts as disabled when one of its ancestors is, so this covers the
        // enclosing groups and pages as well.
        EXPECT_TRUE(widget->isEnabled());
    }
}

TEST_F(MainLayout, ControlsAreMembersUnderTheirOwnNames) {
    // findChild matches on class and object name together, so the template argument is part of
    // what is tested: ComboBox3 must be found as a DropDownComboBox and RadioGroup2 as a
    // QGroupBox. The array then holds them as plain QWidget pointers.
    const std::pair<QWidget*, const char*> members[] = {{form.findChild<QLineEdit*>("Edit6"), "Edit6"},
                                                        {form.findChild<DropDownComboBox*>("ComboBox3"), "ComboBox3"},
                                                        {form.findChild<QLabel*>("Label47"), "Label47"},
                                                        {form.findChild<QPushButton*>("Button13"), "Button13"},
                                                        {form.findChild<QGroupBox*>("RadioGroup2"), "RadioGroup2"},
                                                        {form.findChild<QTabWidget*>("PageControl1"), "PageControl1"},
                                                        {form.findChild<QWidget*>("TabSheet5"), "TabSheet5"}};
    for (const auto& [member, name] : members) EXPECT_EQ(member->objectName(), name);
}

struct ComboRow {
    const char* name;
    // The complete list in display order. An extra, absent or swapped entry in the combo box fails
    // the comparison.
    std::vector<const char*> items;
    // Index of the selected item, or -1 when none is selected. With -1 the edit field may still
    // hold a text, which kControls states.
    int startIndex;
};

// Holds one row for each combo box in kControls, so a box added there belongs here too. ComboBox1
// and ComboBox2 start on their first item, which is why kControls expects "COM0" and "9600" for
// them. ComboBox11 and ComboBox12 offer the same lists as ComboBox2 and ComboBox5 but start blank.
const ComboRow kCombos[] = {
    {"ComboBox1", {"COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                   "COM10", "COM11", "COM12", "COM13", "COM14", "COM15"}, 0},
    {"ComboBox2", {"9600", "19200", "38400", "57600", "115200"}, 0},
    {"ComboBox5", {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"}, -1},
    {"ComboBox8", {"未学习", "已学习"}, -1},
    {"ComboBox3", {"轻载", "中载", "重载", "小惯性负载", "大惯性负载"}, -1},
    {"ComboBox9", {"正常停止", "紧急停止", "自由停止"}, -1},
    {"ComboBox10", {"正常换向", "急停换向"}, -1},
    {"ComboBox11", {"9600", "19200", "38400", "57600", "115200"}, -1},
    {"ComboBox12", {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"}, -1},
    {"ComboBox6", {"CAN", "CANopen"}, -1},
    {"ComboBox4", {"10kbps", "20kbps", "40kbps", "50kbps", "80kbps", "100kbps", "125kbps",
                   "200kbps", "250kbps", "400kbps", "500kbps", "666kbps", "800kbps", "1Mbps"}, -1},
    {"ComboBox7", {"预启动", "自启动"}, -1},
};

TEST_F(MainLayout, ComboBoxesAreEditableWithTheirItemsAndStartSelection) {
    for (const ComboRow& row : kCombos) {
        SCOPED_TRACE(row.name);
        const auto* combo = form.findChild<QComboBox*>(QString::fromUtf8(row.name));
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isEditable());
        // In an editable combo box Qt by default adds a typed text to the list when Enter is
        // pressed. NoInsert keeps the list fixed, so item indexes keep their meaning.
        EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
        // Both sides are turned into std::string because comparing const char* would compare
        // addresses and not characters.
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(items, std::vector<std::string>(row.items.begin(), row.items.end()));
        EXPECT_EQ(combo->currentIndex(), row.startIndex);
    }
}

TEST_F(MainLayout, StartValuesOfChecksRadioGroupAndRangeFields) {
    EXPECT_TRUE(form.findChild<QCheckBox*>("CheckBox3")->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox*>("CheckBox1")->isChecked());
    EXPECT_FALSE(form.findChild<QCheckBox*>("CheckBox2")->isChecked());
    // Index 0 means that an item of the group is already chosen at start; the group does not begin
    // without a choice.
    EXPECT_EQ(form.RadioGroup2ItemIndex(), 0);
    EXPECT_EQ(form.findChild<QGroupBox*>("RadioGroup2")->title(), "停止方式");
    // These fields take at most five characters, so 65535 still fits and 100000 does not.
    for (QLineEdit* limited : {form.findChild<QLineEdit*>("Edit5"), form.findChild<QLineEdit*>("Edit7"),
                               form.findChild<QLineEdit*>("Edit10"), form.findChild<QLineEdit*>("Edit11"),
                               form.findChild<QLineEdit*>("Edit13")})
        EXPECT_EQ(limited->maxLength(), 5) << limited->objectName().toStdString();
    // Edit54 stands in the same line of the page as Edit10 but has no limit of its own. A fresh
    // QLineEdit supplies Qt's default, which avoids writing that number here.
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit54")->maxLength(), QLineEdit().maxLength());
}

TEST_F(MainLayout, FivePagesInOrderWithMotorParametersShownFirst) {
    const std::pair<const char*, const char*> pages[] = {{"TabSheet1", "电机控制"},
                                                         {"TabSheet2", "电机参数"},
                                                         {"TabSheet3", "系统参数"},
                                                         {"TabSheet4", "PID 参数"},
                                                         {"TabSheet5", "通讯参数"}};
    // ASSERT is needed before the loop: widget(i) returns null for an index past the last page,
    // and the loop dereferences it.
    ASSERT_EQ(form.findChild<QTabWidget*>("PageControl1")->count(), 5);
    for (int i = 0; i < 5; ++i) {
        // The object name and the caption are checked at the same index, so swapping two pages
        // fails even if the captions stay in place.
        EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->widget(i)->objectName(), pages[i].first);
        EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->tabText(i), QString::fromUtf8(pages[i].second));
    }
    // The page in front at start is the second tab, index 1, and not the first one.
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->currentWidget(), form.findChild<QWidget*>("TabSheet2"));
    // The tab widget fits between two groups of kControls: GroupBox3 ends at 5 + 90 = 95 and the
    // tabs begin at 96; they end at 96 + 345 = 441, above GroupBox4 at 446.
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->geometry(), QRect(0, 96, 503, 345));
}

TEST_F(MainLayout, FixedWindowWithClientAreaBelowTheMenuAndNoMaximize) {
    // Showing the window makes QMainWindow lay out its menu bar and central widget, so the sizes
    // below are final only after this call.
    form.show();
    EXPECT_EQ(form.windowTitle(), "VELTRO-9无刷电机驱动器配置软件V2.33");
    // The size belongs to the area without the menu bar. GroupBox1 reaches its right border, 506 +
    // 193 = 699, and GroupBox4 ends at 446 + 96 = 542, just inside the height.
    EXPECT_EQ(form.centralWidget()->size(), QSize(699, 543));
    // The central widget starts right below the menu bar, so the menu adds to the window's height
    // and takes nothing from the 543 pixels. The hint is used because the height of the menu bar
    // depends on font and style.
    EXPECT_EQ(form.centralWidget()->y(), form.menuBar()->sizeHint().height());
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // For a window, pos() is the corner of the outer frame, not of the client area.
    EXPECT_EQ(form.pos(), QPoint(411, 152));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The size must be set in pixels, since pixelSize() returns -1 for a font set in points. The
    // fixed coordinates in kControls rely on text that does not scale with the screen's
    // resolution.
    EXPECT_EQ(form.font().pixelSize(), 11);
    // This is the requested family, which need not be installed. value(0) yields an empty string
    // for an empty list, so the check fails without an invalid access.
    EXPECT_EQ(form.font().families().value(0), "Open Sans");
}

TEST_F(MainLayout, TimerTicksEveryTenMillisecondsPrecisely) {
    EXPECT_EQ(form.Timer1->interval(), 10);
    // Qt's default coarse timer may deviate from its interval by about five percent; the precise
    // type aims at millisecond accuracy.
    EXPECT_EQ(form.Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(form.Timer1->isActive());  // starts with the window
}

// Position of each widget in the window's focus chain, walked from the window.
std::vector<QWidget*> FocusChain(QWidget* window) {
    std::vector<QWidget*> chain;
    // Qt's focus chain is a ring, so the walk ends when it is back at the window, which is itself
    // left out. The ring also holds widgets that take no focus, such as labels, so the positions
    // have gaps between the controls a user can reach.
    for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain())
        chain.push_back(next);
    return chain;
}

struct TabOrderRow {
    // Used only to label failures and not looked up, which is why "top level" can stand here
    // without being an object name.
    const char* container;
    // Names in the expected order relative to one another. Other widgets may lie between them in
    // the chain.
    std::vector<const char*> order;
};

// The order is not the order on screen. In GroupBox2 the button comes before the check box above
// it, and on TabSheet4 Edit21 comes after both buttons although it stands in line with Edit29 and
// Edit30. Moving a control therefore does not call for a change here.
const TabOrderRow kTabOrders[] = {
    {"top level", {"GroupBox1", "GroupBox2", "GroupBox3", "PageControl1", "GroupBox4"}},
    {"GroupBox2", {"Button8", "CheckBox1"}},
    {"GroupBox3", {"ComboBox1", "Button5", "Edit52", "ComboBox2", "ComboBox5", "CheckBox3"}},
    {"GroupBox4", {"Edit1", "Edit2"}},
    {"GroupBox7", {"RadioGroup2", "Button4", "Edit3", "Button1"}},
    {"TabSheet2", {"Edit6", "Edit12", "Edit14", "Edit17", "Button9", "Button10", "Edit37",
                   "ComboBox8", "Edit8", "Edit4", "ComboBox3", "Edit19", "Edit20", "ComboBox9",
                   "ComboBox10", "Edit22"}},
    {"TabSheet3", {"Edit28", "Button11", "Button12", "Edit9", "Edit5", "Edit7", "Edit54",
                   "Edit10", "CheckBox2", "Edit11", "Edit13"}},
    {"TabSheet4", {"Edit29", "Edit30", "Button13", "Button14", "Edit21"}},
    {"GroupBox5", {"Button2", "Button3", "Edit27", "Edit53", "ComboBox11", "ComboBox12"}},
    {"GroupBox6", {"Button6", "Button15", "Edit15", "Edit16", "ComboBox4", "ComboBox6", "Edit18",
                   "ComboBox7"}},
};

// A container's place in the chain is that of its first focusable control inside it.
long FirstPlaceOf(const std::vector<QWidget*>& chain, const QWidget* target) {
    // The first hit counts, be it the target itself or a widget nested in it at any depth. One
    // lookup thus serves plain controls as well as groups and the tab widget.
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == target || target->isAncestorOf(chain[i])) return static_cast<long>(i);
    // Not in the chain. The caller starts from -1 and asks for a greater place, so this result
    // fails even for the first name of a row.
    return -1;
}

TEST_F(MainLayout, TabOrderFollowsEachContainersList) {
    // Walked once and used for all rows, since nothing in this test changes the order.
    const std::vector<QWidget*> chain = FocusChain(&form);
    for (const TabOrderRow& row : kTabOrders) {
        SCOPED_TRACE(row.container);
        // Starts again for each container, so the rows say nothing about the order between one
        // container and another.
        long previous = -1;
        for (const char* name : row.order) {
            const auto* widget = form.findChild<QWidget*>(QString::fromUtf8(name));
            ASSERT_NE(widget, nullptr) << name;
            const long place = FirstPlaceOf(chain, widget);
            // Strictly greater, so two names cannot share a place.
            EXPECT_GT(place, previous) << name << " comes too early";
            // Updated after a failure too, so each name is measured against the one just before
            // it. With places 5, 3 and 4 only the second name is reported, as 4 is again greater
            // than 3.
            previous = place;
        }
    }
}

struct MenuRow {
    const char* name;
    const char* caption;
    // Written as QKeySequence::toString() gives it by default, in the form that does not depend on
    // platform or language. An empty string means that the entry must have no shortcut.
    const char* shortcut;
    const char* menu;  // the menu it sits in; "" for the menu bar
};

// A menu and an entry inside it use the same kind of row; N1 and N2 are named in the last column
// by the entries they hold. The three rows with an empty last column match the count of menu bar
// entries at the end of the test.
constexpr MenuRow kMenu[] = {
    {"N1", "文件", "Ctrl+F", ""},      {"N4", "加载备份参数", "Ctrl+L", "N1"},
    {"N5", "参数备份", "Ctrl+S", "N1"}, {"N2", "选项", "Ctrl+O", ""},
    {"English1", "English", "", "N2"}, {"N6", "中文", "", "N2"},
    {"N3", "关于", "", ""},
};

// A menu is represented in its parent by its menuAction(), which carries the caption and shortcut,
// so menus are tried first. Other names are looked up as plain actions; the result is null if
// neither exists.
QAction* MenuItem(Tmainform& form, const QString& name) {
    if (auto* menu = form.findChild<QMenu*>(name)) return menu->menuAction();
    return form.findChild<QAction*>(name);
}

TEST_F(MainLayout, MenuCaptionsShortcutsAndPlaces) {
    for (const MenuRow& row : kMenu) {
        SCOPED_TRACE(row.name);
        QAction* item = MenuItem(form, QString::fromUtf8(row.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QString::fromUtf8(row.caption));
        // Qt reads an ampersand in a caption as the mark of an Alt mnemonic; the captions are to
        // have none.
        EXPECT_FALSE(item->text().contains('&'));
        EXPECT_EQ(item->shortcut().toString(), row.shortcut);
        // The first character is zero for an empty string, which selects the menu bar. The casts
        // give both branches the common type QWidget*, which the conditional operator needs.
        QWidget* holder = *row.menu ? static_cast<QWidget*>(form.findChild<QMenu*>(row.menu))
                                    : static_cast<QWidget*>(form.menuBar());
        // Guards the call below in case the menu named in the row is not found.
        ASSERT_NE(holder, nullptr);
        // Looks only at the holder's own actions, so an entry placed in a deeper submenu would
        // fail.
        EXPECT_TRUE(holder->actions().contains(item));
    }
    // The loop proves that the listed entries exist; this count proves that the menu bar has no
    // others beside N1, N2 and N3.
    EXPECT_EQ(form.menuBar()->actions().size(), 3);
}

}  // namespace
