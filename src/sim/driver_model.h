#pragma once
// The simulated VELTRO-9 driver: its registers and a motor that moves when they are written.
// Time only passes through Advance(), so tests can drive it with a simulated clock.

#include <functional>
#include <string>
#include <vector>

#include "driver_registers.h"
#include "speed_loop.h"

namespace veltro9::sim {

struct DriverIdentity {
    uint16_t deviceId = 9;
    uint16_t firmware = 0x0102;  // V1.02: whole part in the high byte, hundredths in the low byte
    uint16_t maxCurrent = 3000;  // 30.00 A
    uint16_t address = 1;        // also the factory value of R81
};

struct DriverEnvironment {
    double supplyVolts = 24.0;
    double ambientCelsius = 25.0;
    bool blockedRotor = false;
};

// The model's exact state at one tick of the speed loop, for tests that compare a master's
// measurement with what really happened.
struct TruthSample {
    double seconds;      // simulated time since the model was made
    double targetRpm;    // where the run command sends the motor (0 when not running)
    double setpointRpm;  // the ramped set-point the loop follows
    double speedRpm;     // the shaft's exact speed
};

// Fault codes of R11 this model raises.
namespace fault {
inline constexpr uint16_t kNone = 0, kStall = 1, kBusOverCurrent = 5, kOverVoltage = 6;
inline constexpr uint16_t kUnderVoltage = 7, kOverTemperature = 13;
// The RS-485 link-loss stop: no request for this driver for R80 seconds while the motor ran.
inline constexpr uint16_t kRs485LinkLost = 10;
}  // namespace fault

inline constexpr double kOverTemperatureCelsius = 85.0;
inline constexpr double kLearningSeconds = 3.0;
inline constexpr double kEmergencyStopSeconds = 0.2;

class DriverModel {
public:
    DriverModel(const DriverIdentity& identity, const DriverEnvironment& environment,
                const Mechanics& mechanics = {});

    // Both return 0 or the Modbus exception code; a refused write changes nothing.
    uint8_t Read(int first, int count, uint16_t* out) const;
    uint8_t Write(int first, const uint16_t* values, int count);

    void Advance(double seconds);
    // A request addressed to this driver (its own address or a broadcast) has arrived: the link
    // is alive, whatever the request asks.
    void NoteRequest() { silentFor_ = 0.0; }
    // True while the motor turns or is told to: the simulated time then has to be caught up
    // without requests too (the link-loss stop, the truth file).
    bool InMotion() const { return drive_ != Drive::Idle || speed_ != 0.0; }
    // Called once per tick of the speed loop while the motor turns or is told to.
    void SetTruthSink(std::function<void(const TruthSample&)> sink) { truthSink_ = std::move(sink); }

    const RegisterFile& Registers() const { return registers_; }
    double SpeedRpm() const { return speed_; }
    double CurrentAmps() const { return current_; }
    double TemperatureCelsius() const { return temperature_; }

    // True once after each change of a persistent register.
    bool TakeParametersChanged();
    std::vector<RegisterValue> PersistentValues() const;
    // Replaces the stored parameters; on a bad set nothing changes and the reason is returned.
    std::string LoadParameters(const std::vector<RegisterValue>& values);

private:
    enum class Drive { Idle, Running, Stopping, EmergencyStop, Coasting, Learning };

    void Step(double dt);
    void StepWithoutLoop(double dt);
    void LoopTick();
    bool LoopEngaged() const;
    void EngageLoop();
    LoopGains Gains() const;
    double LoopLimitAmps() const;
    void ApplyCommands(int first, int count);
    void StopCommand(uint16_t kind);
    void RunCommand();
    void LearningCommand(uint16_t start);
    void FinishLearning();
    static void Ramp(double& value, double target, double upRate, double downRate, double dt);
    void UpdateCurrent(double acceleration);
    void CheckFaults(double dt);
    void CheckLinkLoss(double dt);
    void Trip(uint16_t code);
    bool FaultConditionHolds(uint16_t code) const;
    bool OverVoltage() const;
    bool UnderVoltage() const;
    bool OverTemperature() const;
    bool OverCurrent() const;
    bool Stalled() const;

    // Faults in the order they are checked; a fault latches until a stop command finds its cause gone.
    struct FaultRule {
        uint16_t code;
        bool (DriverModel::*holds)() const;
    };
    static const FaultRule kFaultRules[5];
    void RefreshStatus();

    int32_t Pair(uint16_t highAddress) const;
    bool ClosedLoop() const;
    double MaxSpeed() const;
    double CommandedSpeed() const;
    double UpRate() const;
    double DownRate() const;
    double RatedAmps() const;
    uint16_t ControlMode() const;

    RegisterFile registers_{};
    DriverEnvironment environment_;
    Mechanics mechanics_;
    Drive drive_ = Drive::Idle;
    double speed_ = 0.0;
    double current_ = 0.0;
    double temperature_;
    double emergencyRate_ = 0.0;
    // The closed speed loop: set-point, controller, sensor and shaft, and its own clock.
    double setpoint_ = 0.0;
    bool loopEngaged_ = false;
    SpeedController controller_;
    SpeedSensor sensor_;
    SpeedFilter referenceFilter_;
    Shaft shaft_;
    double commandAmps_ = 0.0;
    double nextCommandAmps_ = 0.0;
    double seconds_ = 0.0;
    double untilTick_ = kLoopPeriod;
    std::function<void(const TruthSample&)> truthSink_;
    double stalledFor_ = 0.0;
    double learningFor_ = 0.0;
    bool lockHeld_ = false;
    double silentFor_ = 0.0;  // since the last request for this driver
    uint16_t fault_ = fault::kNone;
    bool parametersChanged_ = false;
};

}  // namespace veltro9::sim
