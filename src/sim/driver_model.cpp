/*
 * Simulates a motor driver behind its register file, which takes the commands and also carries the
 * status. Write checks and stores values; command registers among them only change the drive state
 * or clear a fault, while the shaft moves in Advance. That cuts time at the speed loop's ticks:
 * Step moves the shaft, then derives current, temperature and faults, and LoopTick works out the
 * next current command. RefreshStatus copies the results into the registers at the end of Write
 * and Advance, so status read in between is that of the last call.
 */
#include "driver_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltro9::sim {

namespace {
constexpr double kTickSlackSeconds = 1e-9;  // rounding of the summed step lengths
constexpr double kRestRpm = 2.0;            // a loop brought to a zero set-point stops below this
// The ramp's torque on the nominal motor: its inertia over the torque constant, in amperes per RPM/s.
constexpr double kFeedForwardAmpsPerRpmPerSecond = Mechanics{}.inertia * 2.0 * 3.14159265358979323846 / 60.0 / kTorqueConstant;
constexpr double kLearningRpm = 60.0;
constexpr double kCoastTimeConstant = 2.0;     // s
constexpr double kCoastFrictionRpmPerS = 20.0;  // lets a coasting motor come to rest
// Heating goes with the square of the current: at rated current it balances the cooling at 0.4 *
// 120 = 48 ℃ above ambient, at half of it at 12 ℃.
constexpr double kHeatPerSecondAtRated = 0.4;   // ℃/s at rated current
constexpr double kCoolingTimeConstant = 120.0;  // s
constexpr double kSupplySagPerAmp = 0.02;       // V/A
constexpr uint16_t kInternalInputMillivolts = 1650;

uint16_t ClampToWord(double value) {
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

double Sign(double value) { return value < 0 ? -1.0 : 1.0; }
}  // namespace

// The order is the priority: CheckFaults trips on the first rule that holds. FaultConditionHolds
// uses the same table to tell whether a latched fault may be cleared; a code without a rule here,
// such as the lost link, may be cleared at once.
const DriverModel::FaultRule DriverModel::kFaultRules[5] = {
    {fault::kOverVoltage, &DriverModel::OverVoltage},
    {fault::kUnderVoltage, &DriverModel::UnderVoltage},
    {fault::kOverTemperature, &DriverModel::OverTemperature},
    {fault::kBusOverCurrent, &DriverModel::OverCurrent},
    {fault::kStall, &DriverModel::Stalled},
};

DriverModel::DriverModel(const DriverIdentity& identity, const DriverEnvironment& environment,
                         const Mechanics& mechanics)
    : environment_(environment), mechanics_(mechanics), temperature_(environment.ambientCelsius),
      sensor_(mechanics.speedNoiseRpm) {
    // Factory settings go in first, so that the identity's values replace them where both name a
    // register.
    for (const auto& setting : kFactorySettings) registers_[setting.address] = setting.value;
    registers_[reg::kDeviceId] = identity.deviceId;
    registers_[reg::kFirmware] = identity.firmware;
    registers_[reg::kMaxCurrent] = identity.maxCurrent;
    registers_[reg::kDeviceAddress] = identity.address;
    RefreshStatus();
}

uint8_t DriverModel::Read(int first, int count, uint16_t* out) const {
    if (const uint8_t code = CheckRead(first, count)) return code;
    std::copy_n(registers_.begin() + first, count, out);
    return 0;
}

// All or nothing: a refused write returns CheckWrite's code before a register changes. A write to
// a persistent block marks the parameters as changed even when the values are the same.
uint8_t DriverModel::Write(int first, const uint16_t* values, int count) {
    if (const uint8_t code = CheckWrite(registers_, first, values, count)) return code;
    std::copy_n(values, count, registers_.begin() + first);
    for (int address = first; address < first + count; ++address)
        parametersChanged_ |= BlockOf(address)->persistent;
    ApplyCommands(first, count);
    RefreshStatus();
    return 0;
}

// A command is given by writing its register, not by changing its value, so the same target
// written again can start a stopped motor. The stop goes first: where one write covers both, it
// can clear a fault and the run command after it then starts the motor.
void DriverModel::ApplyCommands(int first, int count) {
    const auto written = [&](uint16_t address) { return address >= first && address < first + count; };
    if (written(reg::kStopCommand)) StopCommand(registers_[reg::kStopCommand]);
    if (written(reg::kRunTargetHigh) || written(reg::kRunTargetLow)) RunCommand();
    if (written(reg::kPhaseLearning)) LearningCommand(registers_[reg::kPhaseLearning]);
}

void DriverModel::StopCommand(uint16_t kind) {
    // Done before the idle check, so that a stop command also clears the fault of a motor already
    // at rest, once its cause is gone.
    if (fault_ != fault::kNone && !FaultConditionHolds(fault_)) fault_ = fault::kNone;
    stalledFor_ = 0.0;
    if (drive_ == Drive::Idle) return;
    switch (kind) {
        case 0: drive_ = Drive::Stopping; lockHeld_ = true; break;
        case 1:
            drive_ = Drive::EmergencyStop;
            lockHeld_ = true;
            // Fixed from the speed at the command: the shaft rests within kEmergencyStopSeconds,
            // or sooner when the normal deceleration is steeper.
            emergencyRate_ = std::max(DownRate(), std::abs(speed_) / kEmergencyStopSeconds);
            break;
        default: drive_ = Drive::Coasting; lockHeld_ = false; break;
    }
}

void DriverModel::RunCommand() {
    // A latched fault or a running phase learning keeps the motor from starting.
    if (fault_ != fault::kNone || drive_ == Drive::Learning) return;
    // A zero target also enters Running; Step turns it into Idle once the shaft rests, with the
    // lock still held.
    drive_ = Drive::Running;
    lockHeld_ = true;
}

void DriverModel::LearningCommand(uint16_t start) {
    if (start && fault_ == fault::kNone) {
        drive_ = Drive::Learning;
        learningFor_ = 0.0;
    } else if (!start && drive_ == Drive::Learning) {
        drive_ = Drive::Stopping;
    }
}

void DriverModel::FinishLearning() {
    for (const auto& item : kLearnedPhaseSequence) registers_[item.address] = item.value;
    registers_[reg::kStudyStatus] = 1;
    parametersChanged_ = true;
    drive_ = Drive::Stopping;
}

void DriverModel::Advance(double seconds) {
    // The shaft moves continuously; the speed loop acts at its own fixed period.
    while (seconds > 0) {
        // No step crosses a tick: with 0.3 of a period left, an advance of one period takes 0.3,
        // ticks, then takes 0.7.
        const double dt = std::min(seconds, untilTick_);
        Step(dt);
        seconds -= dt;
        seconds_ += dt;
        untilTick_ -= dt;
        if (untilTick_ <= kTickSlackSeconds) {
            LoopTick();
            untilTick_ += kLoopPeriod;
        }
    }
    RefreshStatus();
}

// Needs dt above zero, which Advance ensures, since the acceleration is a difference over dt. The
// order matters: motion, then the drive state, then the current that follows from both, then the
// faults that judge the new current and temperature.
void DriverModel::Step(double dt) {
    const double before = speed_;
    const bool turning = drive_ == Drive::Running || drive_ == Drive::Learning;
    if (LoopEngaged() && !loopEngaged_) EngageLoop();
    loopEngaged_ = LoopEngaged();
    if (loopEngaged_) {
        shaft_.Integrate(commandAmps_, dt, mechanics_);
        speed_ = shaft_.SpeedRpm();
    } else {
        StepWithoutLoop(dt);
    }
    if (environment_.blockedRotor && turning) {
        // Both copies of the speed are held at zero; otherwise the shaft would carry the speed it
        // has just gained into the next step.
        speed_ = 0.0;
        shaft_.SetSpeedRpm(0.0);
    }
    // Brought to a zero set-point, the loop stops the shaft; it does not turn it the other way. A
    // light shaft braked by a stop may reach rest before its set-point does: it stays there too.
    const bool crossedZero = before != 0.0 && (speed_ == 0.0 || (speed_ > 0) != (before > 0));
    const bool stopping = drive_ == Drive::Stopping;
    const bool atRest = setpoint_ == 0.0 && std::abs(speed_) < kRestRpm;
    if (loopEngaged_ && (atRest || ((setpoint_ == 0.0 || stopping) && crossedZero))) speed_ = 0.0;
    // Running and Learning start from zero speed, so rest alone does not end them; Running goes
    // Idle here when no speed is commanded either.
    if (speed_ == 0.0 && drive_ != Drive::Running && drive_ != Drive::Learning) drive_ = Drive::Idle;
    if (drive_ == Drive::Running && CommandedSpeed() == 0.0 && speed_ == 0.0) drive_ = Drive::Idle;
    if (drive_ == Drive::Idle) shaft_.Release();

    if (LoopEngaged() && !environment_.blockedRotor)
        current_ = std::abs(shaft_.CurrentAmps());
    else
        UpdateCurrent((speed_ - before) / dt);
    const double rated = std::max(RatedAmps(), 0.01);
    temperature_ += (kHeatPerSecondAtRated * (current_ / rated) * (current_ / rated) -
                     (temperature_ - environment_.ambientCelsius) / kCoolingTimeConstant) * dt;
    CheckFaults(dt);
    CheckLinkLoss(dt);
}

// R80 seconds without a request while the motor runs (or learns): the driver brakes with the
// normal stop and latches its fault until a stop command clears it. 0 switches the guard off.
void DriverModel::CheckLinkLoss(double dt) {
    // The silence is counted in each drive state, but acted on only while driven; the reaction
    // sets the state to Stopping, so it comes once.
    silentFor_ += dt;
    const uint16_t limitSeconds = registers_[reg::kCommStopTime];
    const bool driven = drive_ == Drive::Running || drive_ == Drive::Learning;
    if (limitSeconds == 0 || !driven || silentFor_ < limitSeconds - kTickSlackSeconds) return;
    if (fault_ == fault::kNone) fault_ = fault::kRs485LinkLost;
    stalledFor_ = 0.0;
    drive_ = Drive::Stopping;
    lockHeld_ = true;
}

// Open loop, emergency stop, coasting and learning move the shaft by their ramps alone.
void DriverModel::StepWithoutLoop(double dt) {
    switch (drive_) {
        case Drive::Idle: speed_ = 0.0; break;
        case Drive::Running: Ramp(speed_, CommandedSpeed(), UpRate(), DownRate(), dt); break;
        case Drive::Stopping: Ramp(speed_, 0.0, UpRate(), DownRate(), dt); break;
        case Drive::EmergencyStop: Ramp(speed_, 0.0, emergencyRate_, emergencyRate_, dt); break;
        case Drive::Coasting: {
            // Slowing falls with speed: 1000 / 2 + 20 = 520 RPM/s at 1000 RPM, 30 RPM/s at 20 RPM.
            // The last step is cut to zero so that the shaft does not turn back.
            const double slowdown = (std::abs(speed_) / kCoastTimeConstant + kCoastFrictionRpmPerS) * dt;
            speed_ = std::abs(speed_) <= slowdown ? 0.0 : speed_ - Sign(speed_) * slowdown;
            break;
        }
        case Drive::Learning:
            Ramp(speed_, kLearningRpm, UpRate(), DownRate(), dt);
            learningFor_ += dt;
            if (learningFor_ >= kLearningSeconds) FinishLearning();
            break;
    }
}

bool DriverModel::LoopEngaged() const {
    return ClosedLoop() && (drive_ == Drive::Running || drive_ == Drive::Stopping);
}

// Taking over from a ramp (or from rest) the loop starts where the shaft is.
void DriverModel::EngageLoop() {
    // Started from zero instead, the set-point would make the loop brake a turning shaft before
    // speeding it up again.
    setpoint_ = speed_;
    shaft_.SetSpeedRpm(speed_);
    shaft_.Release();
    sensor_.Reset(speed_);
    referenceFilter_.Reset(speed_);
    controller_.Reset();
    commandAmps_ = nextCommandAmps_ = 0.0;
}

void DriverModel::LoopTick() {
    if (loopEngaged_ && LoopEngaged()) {
        const double target = drive_ == Drive::Running ? CommandedSpeed() : 0.0;
        Ramp(setpoint_, target, UpRate(), DownRate(), kLoopPeriod);
        sensor_.Sample(speed_);
        // The ramp's own torque for the nominal motor is fed forward, so that the integral does not
        // carry it (and overshoot when the ramp ends); the loop corrects the rest. It is taken from
        // the ramp two ticks ahead, where the command takes effect (a tick late, behind the
        // current loop's lag).
        double next = setpoint_;
        Ramp(next, target, UpRate(), DownRate(), kLoopPeriod);
        double after = next;
        Ramp(after, target, UpRate(), DownRate(), kLoopPeriod);
        // During a steady ramp of 1000 RPM/s the difference over the period is 1000. When `next`
        // has reached the target, `after` equals it and the feed-forward is already zero.
        const double feedForward = kFeedForwardAmpsPerRpmPerSecond * (after - next) / kLoopPeriod;
        const double limit = LoopLimitAmps();
        const double reference = referenceFilter_.Sample(setpoint_);
        const double command =
            std::clamp(controller_.CommandAmps(reference, sensor_.FilteredRpm(), Gains(), limit) + feedForward, -limit, limit);
        // What the loop works out now reaches the current loop at the next tick, as in the driver.
        commandAmps_ = std::exchange(nextCommandAmps_, command);
    } else {
        setpoint_ = 0.0;
        commandAmps_ = nextCommandAmps_ = 0.0;
    }
    if (truthSink_ && (drive_ != Drive::Idle || speed_ != 0.0)) {
        const double target = drive_ == Drive::Running ? CommandedSpeed() : 0.0;
        truthSink_({seconds_, target, loopEngaged_ ? setpoint_ : speed_, speed_});
    }
}

LoopGains DriverModel::Gains() const {
    constexpr double kQ15 = 32768.0;
    // Gains are Q15 in two registers: high 1 and low 32768 make 98304 / 32768 = 3.0. The unsigned
    // cast keeps a set top bit from making a gain negative.
    const auto gain = [this](uint16_t high) { return static_cast<uint32_t>(Pair(high)) / kQ15; };
    return {gain(reg::kKpHigh), gain(reg::kKiHigh), gain(reg::kKdHigh)};
}

double DriverModel::LoopLimitAmps() const {
    return std::min(kPeakOverRated * RatedAmps(), registers_[reg::kMaxCurrent] / 100.0);
}

// Lands exactly on the goal instead of passing it, so callers may compare with zero. From 100 to
// -200 with steps of 50 down and 25 up: 50, 0, -25, -50.
void DriverModel::Ramp(double& value, double target, double upRate, double downRate, double dt) {
    // Through zero the motor first brakes to rest, then speeds up the other way.
    const bool reversing = value != 0.0 && target != 0.0 && Sign(target) != Sign(value);
    const double goal = reversing ? 0.0 : target;
    const double rate = !reversing && std::abs(goal) > std::abs(value) ? upRate : downRate;
    const double stepSize = rate * dt;
    value = std::abs(goal - value) <= stepSize ? goal : value + Sign(goal - value) * stepSize;
}

void DriverModel::UpdateCurrent(double acceleration) {
    const double rated = RatedAmps();
    switch (drive_) {
        // A motor at rest draws the lock current only while held: after a coasting stop or a trip
        // it draws none.
        case Drive::Idle: current_ = lockHeld_ ? registers_[reg::kLockCurrent] / 100.0 : 0.0; return;
        case Drive::Coasting: current_ = 0.0; return;
        default: break;
    }
    const bool pushing = drive_ == Drive::Running || drive_ == Drive::Learning;
    if (environment_.blockedRotor && pushing) {
        current_ = std::min(1.8 * rated, registers_[reg::kMaxCurrent] / 100.0);
        return;
    }
    // Steady at full speed this gives 0.1 + 0.5 = 0.6 of rated current; half speed at the set
    // acceleration gives 0.1 + 0.25 + 0.6 = 0.95. The floors avoid a division by zero.
    const double nominalAcceleration = std::max<double>(registers_[reg::kAcceleration], 1.0);
    current_ = rated * (0.1 + 0.5 * std::abs(speed_) / std::max(MaxSpeed(), 1.0) +
                        0.6 * std::min(std::abs(acceleration) / nominalAcceleration, 1.5));
}

void DriverModel::CheckFaults(double dt) {
    const bool held = drive_ == Drive::Running && CommandedSpeed() != 0.0 && std::abs(speed_) < 1.0;
    stalledFor_ = held ? stalledFor_ + dt : 0.0;
    if (fault_ != fault::kNone) return;
    for (const auto& rule : kFaultRules)
        if ((this->*rule.holds)()) return Trip(rule.code);
}

// Cuts the motor off: it coasts with the lock released, unlike a lost link, which brakes.
void DriverModel::Trip(uint16_t code) {
    fault_ = code;
    stalledFor_ = 0.0;
    lockHeld_ = false;
    drive_ = speed_ == 0.0 ? Drive::Idle : Drive::Coasting;
    current_ = 0.0;
}

bool DriverModel::FaultConditionHolds(uint16_t code) const {
    for (const auto& rule : kFaultRules)
        if (rule.code == code) return (this->*rule.holds)();
    return false;
}

bool DriverModel::OverVoltage() const {
    return registers_[reg::kVoltageDetect] != 0 && environment_.supplyVolts > registers_[reg::kMaxVoltage];
}

bool DriverModel::UnderVoltage() const {
    return registers_[reg::kVoltageDetect] != 0 && environment_.supplyVolts < registers_[reg::kMinVoltage];
}

bool DriverModel::OverTemperature() const { return temperature_ > kOverTemperatureCelsius; }

bool DriverModel::OverCurrent() const {
    // In 0.01 A: 1500 trips above 15 A, 0 switches the check off.
    return registers_[reg::kShutdownCurrent] != 0 && current_ * 100.0 > registers_[reg::kShutdownCurrent];
}

// In milliseconds; here 0 does not switch the check off but trips on the first stalled step.
bool DriverModel::Stalled() const { return stalledFor_ * 1000.0 > registers_[reg::kStallTime]; }

void DriverModel::RefreshStatus() {
    auto& r = registers_;
    const double reported = loopEngaged_ && speed_ != 0.0 ? sensor_.ReportedRpm() : speed_;
    // Negative speeds go out as two's complement: -300 is 0xFFFF and 0xFED4.
    const auto speed = static_cast<uint32_t>(static_cast<int32_t>(std::lround(reported)));
    r[reg::kCurrent] = ClampToWord(current_ * 100.0);
    r[reg::kSpeedHigh] = static_cast<uint16_t>(speed >> 16);
    r[reg::kSpeedLow] = static_cast<uint16_t>(speed & 0xFFFF);
    r[reg::kFault] = fault_;
    r[reg::kInternalVoltage] = kInternalInputMillivolts;
    r[reg::kExternalVoltage] = 0;
    r[reg::kSq1Level] = 0;
    r[reg::kSq2Level] = 0;
    r[reg::kEnableLevel] = 1;
    r[reg::kBrakeLevel] = drive_ == Drive::EmergencyStop ? 1 : 0;
    r[reg::kDirectionLevel] = speed_ < 0 || (drive_ == Drive::Running && CommandedSpeed() < 0) ? 1 : 0;
    r[reg::kControlMode] = ControlMode();
    const double load = current_ / std::max(RatedAmps(), 0.01) * 1000.0;
    r[reg::kLoadRate] = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::lround(load), -32768L, 32767L)));
    r[reg::kInputPwm] = 0;
    r[reg::kSupplyVoltage] = ClampToWord(environment_.supplyVolts - kSupplySagPerAmp * current_);
    r[reg::kTemperature] = static_cast<uint16_t>(static_cast<int16_t>(std::lround(temperature_)));
}

uint16_t DriverModel::ControlMode() const {
    constexpr uint16_t kLearningMode = 7, kSensored = 0x10, kClosedLoop = 0x08, kSourceCommunication = 0;
    if (drive_ == Drive::Learning) return kLearningMode;
    return (registers_[reg::kStudyStatus] ? kSensored : 0) | (ClosedLoop() ? kClosedLoop : 0) | kSourceCommunication;
}

int32_t DriverModel::Pair(uint16_t highAddress) const {
    return static_cast<int32_t>((uint32_t{registers_[highAddress]} << 16) | registers_[highAddress + 1]);
}

// The speed loop is closed when it has a proportional gain.
bool DriverModel::ClosedLoop() const { return Pair(reg::kKpHigh) != 0; }

double DriverModel::MaxSpeed() const { return std::abs(static_cast<double>(Pair(reg::kMaxSpeedHigh))); }

double DriverModel::CommandedSpeed() const {
    constexpr double kFullPwm = 1000.0;
    const double target = Pair(reg::kRunTargetHigh);
    // Returned early, as the minimum speed below would otherwise turn a zero target into motion.
    if (target == 0.0) return 0.0;
    // In the open loop the target is a PWM share: 500 of 1000 with a maximum of 3000 RPM asks for
    // 1500 RPM. The minimum lifts small speeds, but the maximum has the last word.
    const double wanted =
        ClosedLoop() ? target : std::clamp(target, -kFullPwm, kFullPwm) / kFullPwm * MaxSpeed();
    const double minimum = std::abs(static_cast<double>(Pair(reg::kMinSpeedHigh)));
    return Sign(target) * std::min(std::max(std::abs(wanted), minimum), MaxSpeed());
}

// Closed loop rates are in RPM/s; open loop ones are hundredths of the maximum speed per second,
// so 50 at 3000 RPM gives 1500 RPM/s.
double DriverModel::UpRate() const {
    return ClosedLoop() ? registers_[reg::kAcceleration]
                        : registers_[reg::kOpenLoopAcceleration] / 100.0 * MaxSpeed();
}

double DriverModel::DownRate() const {
    return ClosedLoop() ? registers_[reg::kDeceleration]
                        : registers_[reg::kOpenLoopDeceleration] / 100.0 * MaxSpeed();
}

double DriverModel::RatedAmps() const { return registers_[reg::kRatedCurrent] / 100.0; }

bool DriverModel::TakeParametersChanged() { return std::exchange(parametersChanged_, false); }

std::vector<RegisterValue> DriverModel::PersistentValues() const {
    std::vector<RegisterValue> values;
    for (const auto& block : kRegisterBlocks)
        if (block.persistent)
            for (uint16_t address = block.first; address < block.first + block.count; ++address)
                values.push_back({address, registers_[address]});
    return values;
}

// Works on a copy, so a refused list leaves the registers as they were; parameters not listed keep
// their values. No command is applied and the changed flag stays as it is, so loading causes no
// save.
std::string DriverModel::LoadParameters(const std::vector<RegisterValue>& values) {
    RegisterFile loaded = registers_;
    for (const auto& item : values) {
        const RegisterBlock* block = item.address < kRegisterCount ? BlockOf(item.address) : nullptr;
        if (!block || !block->persistent)
            return "register " + std::to_string(item.address) + " is not a stored parameter";
        loaded[item.address] = item.value;
    }
    for (const auto& block : kRegisterBlocks) {
        if (!block.persistent) continue;
        if (CheckWrite(registers_, block.first, loaded.data() + block.first, block.count) != 0)
            return "the block at register " + std::to_string(block.first) + " holds a value the driver cannot take";
    }
    registers_ = loaded;
    RefreshStatus();
    return "";
}

}  // namespace veltro9::sim
