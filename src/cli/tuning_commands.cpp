// step and tune: the speed loop's response to a step of the target, measured at the rate the line
// carries, and gains suggested from it and tried until the response meets the chosen style.

#include <unistd.h>

#include <QJsonArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "driver_link.h"
#include "field_view.h"
#include "tuning/gain_suggestion.h"
#include "tuning/tuning_session.h"
#include "tuning/step_figures.h"

namespace veltro9::cli {
namespace {

using Clock = std::chrono::steady_clock;
using tuning::Gains;
using tuning::SpeedSample;
using tuning::StepFigures;

// Speed and fault code, R9..R11: all a sample needs.
inline constexpr uint16_t kSampleFirst = 9, kSampleCount = 3;
inline constexpr uint16_t kSpeedRegister = 9, kFaultRegister = 11;
inline constexpr uint16_t kMaxSpeedRegister = 41, kMinSpeedRegister = 43, kAccelerationRegister = 51,
                          kDecelerationRegister = 52;
inline constexpr size_t kReadRequestBytes = 8, kRunWriteRequestBytes = 9 + 2 * 2, kSampleReplyBytes = 5 + 2 * 3;
inline constexpr double kSettleExtraSeconds = 2.0;   // captured beyond the ramp by default
inline constexpr double kLongestCaptureSeconds = 60.0;
inline constexpr double kApproachExtraSeconds = 5.0;  // reaching --from may take this beyond its ramp
inline constexpr double kSteadyForSeconds = 0.3;      // --from is reached when held this long
inline constexpr double kLookEverySeconds = 0.25;   // how often tune looks for oscillation in a step
inline constexpr double kLeastOscillationLook = 0.5;  // of samples after the ramp before it judges

double WireSeconds(const LineSetting& line, size_t bytes) {
    return double(bytes) * BitsPerCharacter(line.lineMode) / double(line.baud);
}

int32_t SignedPair(const RegisterImage& image, uint16_t high) { return int32_t(image.Pair(high)); }

struct DriveLimits {
    double minRpm, maxRpm, accelerationRpmPerS, decelerationRpmPerS;
};

struct Capture {
    std::vector<SpeedSample> samples;
    int stopSignal = 0;  // the signal that ended it, 0 when it ran its time
};

// The driver a step talks to, with the stop command sent whatever ends a run.
class StepDriver {
public:
    explicit StepDriver(DriverLink& link) : link_(link) {}

    Gains ReadGains() {
        link_.Read(blocks::kPid.start, blocks::kPid.count);
        const RegisterImage& image = link_.Image();
        return tuning::GainsFromPairs(image.Pair(74), image.Pair(76), image.Pair(78));
    }

    void WriteGains(const Gains& gains) {
        const auto pairs = tuning::GainPairs(gains);
        for (size_t i = 0; i < pairs.size(); ++i) link_.Image().SetPair(blocks::kPid.start + 2 * i, pairs[i]);
        link_.Write(blocks::kPid.start, blocks::kPid.count);
    }

    DriveLimits ReadLimits() {
        link_.Read(blocks::kMotor.start, blocks::kMotor.count);
        const RegisterImage& image = link_.Image();
        return {double(std::abs(SignedPair(image, kMinSpeedRegister))),
                double(std::abs(SignedPair(image, kMaxSpeedRegister))), double(image.Get(kAccelerationRegister)),
                double(image.Get(kDecelerationRegister))};
    }

    // Speed in RPM; throws when the driver reports a fault.
    double ReadSpeed() {
        link_.Read(kSampleFirst, kSampleCount);
        RefuseFault();
        return SignedPair(link_.Image(), kSpeedRegister);
    }

    void RunTo(double rpm) {
        link_.Image().SetPair(kRunTargetRegister, uint32_t(int32_t(std::lround(rpm))));
        link_.Write(kRunTargetRegister, 2);
        running_ = true;
    }

    void Stop() {
        link_.Image().Set(kStopCommandRegister, 0);
        link_.WriteSingle(kStopCommandRegister);
        running_ = false;
    }

    // After a failure: the motor is told to stop, and the message says whether that went out.
    std::string StopAfter(const std::string& what) {
        if (!running_) return what;
        try {
            Stop();
            return what + "; the stop command was sent";
        } catch (const Failure& failure) {
            return what + "; the stop command could not be sent (" + failure.what() + ")";
        }
    }

    // Samples from the run command on, for `seconds`, ended early by a stop signal or when
    // `enough` says so (looked at every kLookEverySeconds).
    Capture CaptureStep(double toRpm, double seconds,
                        const std::function<bool(const std::vector<SpeedSample>&)>& enough = nullptr) {
        Capture capture;
        const double requestSeconds = WireSeconds(link_.Line(), kReadRequestBytes);
        const auto sent = Clock::now();
        RunTo(toRpm);
        // The driver takes the command when the request's last byte is in.
        const auto start = sent + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(WireSeconds(link_.Line(), kRunWriteRequestBytes)));
        const auto offset = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(requestSeconds));
        // A reading whose round trip took much longer than the line needs was delayed somewhere
        // (the scheduler, the adapter): when the driver took its speed is not known, so it is
        // left out and shows as a gap in the samples.
        const double longest = WireSeconds(link_.Line(), kReadRequestBytes + kSampleReplyBytes) + tuning::kRoundTripSlackSeconds;
        double lookAt = kLookEverySeconds;
        for (;;) {
            link_.WaitForQuietLine();
            const auto asked = Clock::now();
            const double at = std::chrono::duration<double>(asked + offset - start).count();
            if (at > seconds) break;
            const double rpm = ReadSpeed();
            if (std::chrono::duration<double>(Clock::now() - asked).count() <= longest) capture.samples.push_back({at, rpm});
            if ((capture.stopSignal = TakeStopSignal()) != 0) break;
            if (enough && !capture.samples.empty() && at >= lookAt) {
                if (enough(capture.samples)) break;
                lookAt = at + kLookEverySeconds;
            }
        }
        return capture;
    }

    // Brings the motor to `rpm` (0: to rest) and waits until it holds there.
    void Approach(double rpm, const DriveLimits& limits, double currentRpm) {
        if (rpm == 0.0) {
            if (currentRpm != 0.0) Stop();
        } else {
            RunTo(rpm);
        }
        (void)Steady(std::abs(rpm - currentRpm), limits, rpm);
    }

    // Waits until the speed holds within a band for a while (around `rpm`, or around wherever it
    // is when none is given) and returns it; a motor still slowing down after a stop comes to rest.
    double Steady(double change, const DriveLimits& limits, std::optional<double> rpm = std::nullopt) {
        const double rate = std::max(1.0, std::min(limits.accelerationRpmPerS, limits.decelerationRpmPerS));
        const double limit = change / rate + kApproachExtraSeconds;
        const auto begin = Clock::now();
        auto steadySince = begin;
        double centre = rpm.value_or(ReadSpeed());
        for (;;) {
            const auto now = Clock::now();
            const double speed = ReadSpeed();
            const double band = std::max(2.0, std::abs(centre) * tuning::kSettlingBand / 2.0);
            if (std::abs(speed - centre) > band) {
                steadySince = now;
                if (!rpm) centre = speed;
            }
            if (std::chrono::duration<double>(now - steadySince).count() >= kSteadyForSeconds) return speed;
            if (std::chrono::duration<double>(now - begin).count() > limit)
                throw Failure(ExitStatus::NoAnswer, "the speed did not settle" +
                                                        (rpm ? " at " + std::to_string(std::lround(*rpm)) + " RPM" : std::string()) +
                                                        " within " + std::to_string(std::lround(limit)) + " s");
            if (const int signal = TakeStopSignal())
                throw Failure(ExitStatus(128 + signal), std::string("stopped by ") + StopSignalName(signal));
        }
    }

private:
    void RefuseFault() {
        const uint16_t code = link_.Image().Get(kFaultRegister);
        if (code == 0) return;
        const FieldValue field = DescribeFieldOf(link_.Image(), kFaultRegister);
        throw Failure(ExitStatus::DriverFault,
                      "the driver reports fault " + std::to_string(code) + " (" + field.text + ")");
    }

    DriverLink& link_;
    bool running_ = false;
};

void RefuseOutsideRange(const char* what, double rpm, const DriveLimits& limits, bool restAllowed) {
    const double size = std::abs(rpm);
    if ((restAllowed && rpm == 0.0) || (size >= limits.minRpm && size <= limits.maxRpm)) return;
    throw Failure(ExitStatus::Usage, std::string(what) + " " + std::to_string(std::lround(rpm)) +
                                         " RPM is outside the driver's speed range " +
                                         std::to_string(std::lround(limits.minRpm)) + " to " +
                                         std::to_string(std::lround(limits.maxRpm)) + " RPM; nothing was sent");
}

// The operator agrees before the motor turns: --yes, or a "y" typed on the terminal.
void Confirm(const Options& options, const std::string& what) {
    if (options.yes) return;
    if (!::isatty(STDIN_FILENO))
        throw Failure(ExitStatus::Usage, what + ": the motor would turn without a confirmation; add --yes");
    std::fprintf(stderr, "%s. The motor will turn. Go on? [y/N] ", what.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    if (answer != "y" && answer != "Y" && answer != "yes") throw Failure(ExitStatus::Usage, "not confirmed; nothing was sent");
}


void AddGainsJson(QJsonObject& json, const Gains& gains) {
    json["kp"] = gains.kp;
    json["ki"] = gains.ki;
    json["kd"] = gains.kd;
}

QJsonObject FiguresJson(const StepFigures& f, size_t samples) {
    QJsonObject json;
    for (const tuning::NamedFigure& figure : tuning::NamedFigures(f))
        json[figure.name] = figure.value ? QJsonValue(*figure.value) : QJsonValue();
    json["samples"] = int(samples);
    return json;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FigureText(const std::optional<tuning::Figure>& figure, double scale, int decimals, const char* unit) {
    if (!figure) return "none";
    return Fixed(figure->value * scale, decimals) + " ± " + Fixed(figure->uncertainty * scale, decimals) + " " + unit;
}

std::string FiguresText(const StepFigures& f, size_t samples, const Gains& gains) {
    return "  gains             Kp " + Fixed(gains.kp, 3) + "  Ki " + Fixed(gains.ki, 3) + "  Kd " + Fixed(gains.kd, 3) +
           "\n  rise 10-90 %      " + FigureText(f.riseTime, 1000.0, 1, "ms") +
           "\n  overshoot         " + FigureText(tuning::Figure(f.overshootPct), 1.0, 2, "%") +
           "\n  settling (2 %)    " + FigureText(f.settlingTime, 1000.0, 1, "ms") +
           "\n  steady-state err  " + FigureText(tuning::Figure(f.steadyStateErrorRpm), 1.0, 1, "RPM") +
           "\n  samples           " + std::to_string(samples) + " at " + Fixed(f.sampleRateHz, 1) + " per second\n";
}

void WriteCsv(const std::string& path, const std::vector<SpeedSample>& samples, double toRpm) {
    if (path.empty()) return;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file) throw Failure(ExitStatus::FileError, "cannot write " + path + ": " + std::strerror(errno));
    std::fputs("time_s,target_rpm,speed_rpm\n", file.get());
    for (const SpeedSample& s : samples) std::fprintf(file.get(), "%.6f,%.0f,%.0f\n", s.seconds, toRpm, s.rpm);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw Failure(ExitStatus::FileError, "cannot write " + path + ": " + std::strerror(errno));
}

struct StepRun {
    Gains gains;
    double fromRpm = 0.0;
    double toRpm = 0.0;
    std::vector<SpeedSample> samples;
    StepFigures figures;
    tuning::Oscillation oscillation;
    int stopSignal = 0;
};

// One step: to `from` first when asked, then to `to`, captured, then stopped. With `stopOnOscillation`
// a step whose speed keeps swinging after the ramp ends there.
StepRun RunStep(StepDriver& driver, const Options& options, const DriveLimits& limits, const Gains& gains,
                bool stopOnOscillation = false) {
    StepRun run;
    run.gains = gains;
    run.toRpm = options.stepTo;
    double now = driver.ReadSpeed();
    if (options.stepFromGiven && std::abs(now - options.stepFrom) > 0.5) driver.Approach(options.stepFrom, limits, now);
    if (!options.stepFromGiven && now != 0.0) now = driver.Steady(std::abs(now), limits);
    run.fromRpm = options.stepFromGiven ? options.stepFrom : now;
    const double rate = std::max(1.0, run.toRpm > run.fromRpm ? limits.accelerationRpmPerS : limits.decelerationRpmPerS);
    const double seconds = options.stepSeconds > 0 ? options.stepSeconds
                                                   : std::min(kLongestCaptureSeconds,
                                                              std::abs(run.toRpm - run.fromRpm) / rate + kSettleExtraSeconds);
    const double calmFrom = std::abs(run.toRpm - run.fromRpm) / rate + tuning::kOscillationGraceSeconds;
    std::function<bool(const std::vector<SpeedSample>&)> swinging;
    if (stopOnOscillation)
        swinging = [&](const std::vector<SpeedSample>& samples) {
            return samples.back().seconds >= calmFrom + kLeastOscillationLook &&
                   tuning::DetectOscillation(samples, run.fromRpm, run.toRpm, calmFrom).sustained;
        };
    Capture capture = driver.CaptureStep(run.toRpm, seconds, swinging);
    driver.Stop();
    run.samples = std::move(capture.samples);
    run.stopSignal = capture.stopSignal;
    run.figures = tuning::MeasureStep(run.samples, run.fromRpm, run.toRpm);
    tuning::WidenForTiming(run.figures);
    run.oscillation = tuning::DetectOscillation(run.samples, run.fromRpm, run.toRpm, calmFrom);
    return run;
}

// The checks every run makes before the motor turns: a closed loop, targets within the speed range.
DriveLimits Prepare(StepDriver& driver, const Options& options, const Gains& gains, const std::string& what) {
    if (gains.kp == 0.0)
        throw Failure(ExitStatus::Usage, "the speed loop is open (Kp is 0): the run target would be a PWM duty, not a "
                                         "speed; nothing was sent");
    const DriveLimits limits = driver.ReadLimits();
    RefuseOutsideRange("--to", options.stepTo, limits, false);
    if (options.stepFromGiven) RefuseOutsideRange("--from", options.stepFrom, limits, true);
    (void)driver.ReadSpeed();  // a latched fault refuses the run before anything turns
    Confirm(options, what);
    return limits;
}

Result Stopped(Result result, int signal) {
    result.status = ExitStatus(128 + signal);
    result.text += std::string("stopped by ") + StopSignalName(signal) + "; the stop command was sent\n";
    return result;
}

tuning::Style StyleNamed(const std::string& name) {
    for (const tuning::StyleRule& rule : tuning::kStyles)
        if (name == rule.name) return rule.style;
    return tuning::Style::Standard;
}

QJsonObject GainsJson(const Gains& gains) { return {{"kp", gains.kp}, {"ki", gains.ki}, {"kd", gains.kd}}; }

std::string GainsText(const Gains& gains) {
    return "Kp " + Fixed(gains.kp, 3) + "  Ki " + Fixed(gains.ki, 3) + "  Kd " + Fixed(gains.kd, 3);
}

// Writes the gains as the page does and reads them back; a driver that keeps others is a failure.
void WriteAndConfirm(StepDriver& driver, const Gains& gains) {
    driver.WriteGains(gains);
    const Gains back = driver.ReadGains();
    if (!(back == tuning::AsWritten(gains)))
        throw Failure(ExitStatus::Differs, "the driver holds " + GainsText(back) + " after " + GainsText(gains) +
                                               " was written");
}

tuning::StepRecord RecordOf(const StepRun& run, const DriveLimits& limits) {
    tuning::StepRecord record;
    record.samples = run.samples;
    record.fromRpm = run.fromRpm;
    record.toRpm = run.toRpm;
    record.rampRpmPerSecond = run.toRpm > run.fromRpm ? limits.accelerationRpmPerS : limits.decelerationRpmPerS;
    record.gains = run.gains;
    return record;
}

// What a tuning session did, for the report.
struct Session {
    Gains before;
    Gains after;
    std::optional<Gains> suggested;
    std::vector<StepRun> runs;
    std::string log;  // one line per step
    bool met = false;
    int stopSignal = 0;
};

// The steps of a tuning session, each with the gains its rules give; an oscillating step's stop is
// followed at once by the gains they write back.
void RunSession(StepDriver& driver, Options options, const DriveLimits& limits, tuning::Style style, Session& session) {
    tuning::TuningSession rules(session.before, style);
    for (;;) {
        const Gains gains = rules.Current();
        StepRun run = RunStep(driver, options, limits, gains, true);
        session.runs.push_back(run);
        session.log += "  step " + std::to_string(rules.Steps() + 1) + ": " + GainsText(gains) + "  overshoot " +
                       Fixed(run.figures.overshootPct.value, 1) + " %, " +
                       (run.figures.settlingTime ? "settled in " + Fixed(run.figures.settlingTime->value * 1000, 0) + " ms"
                                                 : std::string("not settled")) +
                       (run.oscillation.sustained ? ", oscillating" : "") + "\n";
        if ((session.stopSignal = run.stopSignal) != 0) return;
        const tuning::TuningSession::Next next = rules.AfterStep(RecordOf(run, limits), run.figures, run.oscillation);
        if (next.writeBack) {
            WriteAndConfirm(driver, *next.writeBack);
            session.log += "  oscillation: " + GainsText(*next.writeBack) + " written back\n";
        }
        if (next.captureAtLeastSeconds) options.stepSeconds = std::min(kLongestCaptureSeconds, *next.captureAtLeastSeconds);
        session.suggested = rules.Suggested();
        if (!next.step) break;
        WriteAndConfirm(driver, *next.step);
    }
    session.met = rules.Met();
    session.after = rules.Outcome();
}

}  // namespace

Result Step(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    StepDriver driver(*link);
    const Gains gains = driver.ReadGains();
    const std::string what = "step to " + std::to_string(std::lround(options.stepTo)) + " RPM";
    const DriveLimits limits = Prepare(driver, options, gains, what);
    StepRun run;
    try {
        run = RunStep(driver, options, limits, gains);
    } catch (const Failure& failure) {
        throw Failure(failure.Status(), driver.StopAfter(failure.what()));
    }
    WriteCsv(options.csvFile, run.samples, run.toRpm);
    Result result;
    result.text = "Step from " + std::to_string(std::lround(run.fromRpm)) + " to " + std::to_string(std::lround(run.toRpm)) +
                  " RPM (" + link->Where() + ")\n" + FiguresText(run.figures, run.samples.size(), gains);
    if (run.oscillation.sustained)
        result.text += "  the speed keeps swinging: " + Fixed(run.oscillation.peakToPeakRpm, 0) + " RPM peak to peak at " +
                       Fixed(run.oscillation.frequencyHz, 1) + " Hz\n";
    result.json = FiguresJson(run.figures, run.samples.size());
    AddGainsJson(result.json, gains);
    result.json["from_rpm"] = run.fromRpm;
    result.json["to_rpm"] = run.toRpm;
    result.json["oscillating"] = run.oscillation.sustained;
    AddDriver(result.json, *link);
    if (run.stopSignal) return Stopped(std::move(result), run.stopSignal);
    return result;
}

// Without --apply the gains from before are written back at the end, whatever happened.
Result Tune(const Options& given, Trace* trace) {
    const auto link = OpenLink(given, trace);
    StepDriver driver(*link);
    Options options = given;
    const tuning::Style style = StyleNamed(options.style);
    Session session;
    session.before = driver.ReadGains();
    if (options.stepTo == 0.0) options.stepTo = std::round(driver.ReadLimits().maxRpm / 2.0);
    const DriveLimits limits = Prepare(driver, options, session.before, "tuning with steps to " +
                                                                          std::to_string(std::lround(options.stepTo)) + " RPM");
    try {
        RunSession(driver, options, limits, style, session);
        const Gains keep = options.apply && session.stopSignal == 0 ? session.after : session.before;
        WriteAndConfirm(driver, keep);
        session.after = keep;
    } catch (const Failure& failure) {
        std::string what = driver.StopAfter(failure.what());
        try {
            WriteAndConfirm(driver, session.before);
            what += "; the gains from before were written back";
        } catch (const Failure& again) {
            what += "; the gains from before could not be written back (" + std::string(again.what()) + ")";
        }
        throw Failure(failure.Status(), what);
    }
    const StepRun& last = session.runs.back();
    WriteCsv(options.csvFile, last.samples, last.toRpm);
    Result result;
    result.text = "Tuning (" + std::string(options.style) + ", " + link->Where() + ")\n" + session.log +
                  (session.met ? "  the response meets the style\n" : "  the response did not meet the style\n") +
                  (session.suggested ? "  suggested: " + GainsText(*session.suggested) + "\n" : "") +
                  "  before: " + GainsText(session.before) + "\n  now:    " + GainsText(session.after) +
                  (options.apply ? "" : " (written back; --apply keeps the tuned gains)") + "\n" + "Last step:\n" +
                  FiguresText(last.figures, last.samples.size(), last.gains);
    result.json = FiguresJson(last.figures, last.samples.size());
    AddGainsJson(result.json, last.gains);
    result.json["style"] = Json(options.style);
    result.json["steps"] = int(session.runs.size());
    result.json["met"] = session.met;
    result.json["applied"] = options.apply && session.stopSignal == 0;
    result.json["gains_before"] = GainsJson(session.before);
    result.json["gains_after"] = GainsJson(session.after);
    result.json["suggested"] = session.suggested ? QJsonValue(GainsJson(*session.suggested)) : QJsonValue();
    result.json["oscillating"] = last.oscillation.sustained;
    AddDriver(result.json, *link);
    if (session.stopSignal) return Stopped(std::move(result), session.stopSignal);
    if (!session.met) result.status = ExitStatus::Differs;
    return result;
}

}  // namespace veltro9::cli
