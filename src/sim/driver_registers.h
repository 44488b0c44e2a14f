#pragma once
// The simulated driver's register map: which addresses exist, who may read or write them, the
// values each index register takes, and the factory settings.

#include <array>
#include <cstdint>

namespace veltro9::sim {

inline constexpr int kRegisterCount = 90;
using RegisterFile = std::array<uint16_t, kRegisterCount>;

// Modbus exception codes the driver answers with.
inline constexpr uint8_t kIllegalFunction = 0x01;
inline constexpr uint8_t kIllegalDataAddress = 0x02;
inline constexpr uint8_t kIllegalDataValue = 0x03;

namespace reg {
inline constexpr uint16_t kDeviceId = 0, kFirmware = 1, kMaxCurrent = 2;
inline constexpr uint16_t kCurrent = 8, kSpeedHigh = 9, kSpeedLow = 10, kFault = 11;
inline constexpr uint16_t kInternalVoltage = 12, kExternalVoltage = 13;
inline constexpr uint16_t kSq1Level = 14, kSq2Level = 15, kEnableLevel = 16, kBrakeLevel = 17;
inline constexpr uint16_t kDirectionLevel = 18, kControlMode = 19, kLoadRate = 20, kInputPwm = 21;
inline constexpr uint16_t kSupplyVoltage = 22, kTemperature = 23;
inline constexpr uint16_t kStopCommand = 32, kRunTargetHigh = 33, kRunTargetLow = 34, kPhaseLearning = 35;
inline constexpr uint16_t kRatedCurrent = 40, kMaxSpeedHigh = 41, kMinSpeedHigh = 43, kPolePairs = 45;
inline constexpr uint16_t kPhase12 = 46, kPhase34 = 47, kPhase56 = 48, kStudyStatus = 49;
inline constexpr uint16_t kAcceleration = 51, kDeceleration = 52;
inline constexpr uint16_t kOpenLoopAcceleration = 53, kOpenLoopDeceleration = 54, kLockCurrent = 57;
inline constexpr uint16_t kStallTime = 64, kShutdownCurrent = 65, kMaxVoltage = 70, kMinVoltage = 71;
inline constexpr uint16_t kVoltageDetect = 72, kKpHigh = 74, kKpLow = 75, kKiHigh = 76, kKdHigh = 78;
inline constexpr uint16_t kCommStopTime = 80, kDeviceAddress = 81, kBaudRate = 82, kParity = 83;
}  // namespace reg

enum class Access { ReadOnly, WriteOnly, ReadWrite };

struct RegisterBlock {
    uint16_t first;
    uint16_t count;
    Access access;
    bool persistent;  // kept in the state file, like the driver's own memory
};

inline constexpr RegisterBlock kRegisterBlocks[] = {
    {0, 3, Access::ReadOnly, false},    // device information
    {8, 16, Access::ReadOnly, false},   // live status
    {32, 4, Access::WriteOnly, false},  // stop, run target, phase learning
    {40, 18, Access::ReadWrite, true},  // motor
    {64, 9, Access::ReadWrite, true},   // system
    {74, 6, Access::ReadWrite, true},   // PID
    {80, 4, Access::ReadWrite, true},   // RS-485
    {84, 6, Access::ReadWrite, true},   // CAN
};

// Registers whose value must lie in a range: the index registers (their list's length) and the
// pole pairs (0 would divide by nothing).
struct ValueRange {
    uint16_t address;
    uint16_t min;
    uint16_t max;
};

inline constexpr ValueRange kValueRanges[] = {
    {reg::kStopCommand, 0, 2},   {reg::kPhaseLearning, 0, 1}, {reg::kPolePairs, 1, 0xFFFF},
    {reg::kStudyStatus, 0, 1},   {50, 0, 4} /* sensorless start load */,
    {55, 0, 2} /* stop mode */,  {56, 0, 1} /* reversing mode */,
    {reg::kBaudRate, 0, 4},      {reg::kParity, 0, 3},
    {84, 0, 1} /* CAN mode */,   {86, 0, 13} /* CAN bit rate */, {87, 0, 1} /* CANopen start */,
};

struct RegisterValue {
    uint16_t address;
    uint16_t value;
};

// Factory settings of the parameter blocks; the identity registers come from the options.
inline constexpr RegisterValue kFactorySettings[] = {
    {40, 1000},                          // rated current 10.00 A
    {41, 0},      {42, 3000},            // maximum speed 3000 RPM
    {43, 0},      {44, 100},             // minimum speed 100 RPM
    {45, 4},                             // pole pairs
    {46, 0x0201}, {47, 0x0403}, {48, 0x0605},  // phase sequence 1 2 3 4 5 6
    {49, 1},                             // learned
    {50, 0},      {51, 1000}, {52, 1000},  // closed-loop ramps, RPM/s
    {53, 20},     {54, 20},              // open-loop ramps, %/s
    {55, 0},      {56, 0},    {57, 100},   // lock current 1.00 A
    {64, 2000},                          // stall time ms
    {65, 2000},                          // over-current 20.00 A
    {66, 3300},   {67, 100},  {68, 3300}, {69, 100},
    {70, 60},     {71, 12},   {72, 1},     // working voltage 12-60 V, alarm on
    {74, 0},      {75, 0x8000},          // Kp 1.0
    {76, 0},      {77, 0x0CCD},          // Ki 0.1
    {78, 0},      {79, 0},               // Kd 0
    {80, 0},      {81, 1},    {82, 0},    {83, 0},  // RS-485: 9600, no parity, as the window starts
    {84, 0},      {85, 1},    {86, 6},    {87, 0},  {88, 1000}, {89, 0},
};

// The phase sequence that learning finds on this simulated motor.
inline constexpr RegisterValue kLearnedPhaseSequence[] = {
    {reg::kPhase12, 0x0501}, {reg::kPhase34, 0x0604}, {reg::kPhase56, 0x0302}};

// The block holding the address, or nullptr when the driver has no such register.
const RegisterBlock* BlockOf(int address);

// 0 when count registers from first may be read, else the exception code.
uint8_t CheckRead(int first, int count);

// 0 when the values may be written from first on top of registers, else the exception code.
// Checks addresses first, then the values against the whole resulting register file.
uint8_t CheckWrite(const RegisterFile& registers, int first, const uint16_t* values, int count);

// True when the three phase registers hold a permutation of 1 to 6.
bool IsPhasePermutation(const RegisterFile& registers);

}  // namespace veltro9::sim
