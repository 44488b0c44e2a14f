// Registers named and decoded as the window's fields show them.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "field_view.h"

namespace veltro9::cli {
namespace {

struct FieldCase {
    uint16_t address;  // any register of the field
    const char* name;
    const char* shown;  // with the unit
};

TEST(FieldView, FieldsOfTheParameterPages) {
    RegisterImage image;
    image.SetPair(41, 100000);  // beyond 16 bits: the pair is one field
    image.Set(46, 0x0501);
    image.Set(47, 0x0604);
    image.Set(48, 0x0302);
    image.Set(55, 2);
    image.Set(86, 20);  // no such item in the list
    image.Set(72, 1);
    image.Set(88, 1000);
    image.SetPair(74, 0x18000);
    image.Set(65, 3025);
    const FieldCase cases[] = {
        {41, "max_speed", "100000 RPM"},
        {42, "max_speed", "100000 RPM"},
        {47, "phase", "1,5,4,6,2,3"},
        {55, "motor_en_stop_mode", "2 (自由停止)"},
        {86, "can_baudrate", "20"},
        {72, "voltage_detect", "1 (开启)"},  // a check box's state in the output's language
        {88, "canopen_heart_beat", "1000 ms"},  // milliseconds, not millisiemens
        {74, "speed_pi_p", "3.000"},
        {65, "shut_down_current", "30.25 A"},
    };
    for (const FieldCase& c : cases) {
        const FieldValue field = DescribeFieldOf(image, c.address);
        EXPECT_EQ(field.name, c.name) << c.address;
        EXPECT_EQ(WithUnit(field), c.shown) << c.address;
    }
}

TEST(FieldView, ABlockIsOneEntryPerField) {
    RegisterImage image;
    const std::vector<FieldValue> motor = DescribeBlock(image, blocks::kMotor);
    ASSERT_EQ(motor.size(), 14u);  // 18 registers: two pairs and the three-register phase text
    EXPECT_EQ(motor.front().caption, "额定电流");
    EXPECT_EQ(motor.back().name, "lock_current");
    EXPECT_EQ(DescribeBlock(image, blocks::kLiveStatus).size(), 15u);  // the speed pair once
}

// JSON carries the number the text shows, in its own digits: no single-precision tail, and a
// gain as the page's three decimals.
TEST(FieldView, JsonValueIsTheNumberAsShown) {
    RegisterImage image;
    image.Set(8, 1234);     // 12.34 A
    image.Set(20, 0xFFF9);  // load -0.70 %
    image.Set(21, 3);       // PWM 0.30 %
    image.SetPair(76, 0x0CCD);
    image.Set(1, 0x0232);   // firmware "V2.50": no number
    const struct {
        uint16_t address;
        const char* value;  // as the JSON text has it
    } cases[] = {{8, "12.34"}, {20, "-0.7"}, {21, "0.3"}, {77, "0.1"}, {1, "\"V2.50\""}};
    for (const auto& c : cases) {
        const QJsonObject json{{"value", FieldJson(DescribeFieldOf(image, c.address))["value"]}};
        EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString(),
                  std::string("{\"value\":") + c.value + "}")
            << "R" << c.address;
    }
}

}  // namespace
}  // namespace veltro9::cli
