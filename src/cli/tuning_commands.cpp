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
#include "safety/change_journal.h"
#include "tuning/gain_suggestion.h"
#include "tuning/step_engine.h"
#include "tuning/step_figures.h"
#include "tuning/step_line.h"
#include "tuning/tuning_session.h"

namespace veltro9::cli {
namespace {

using Clock = std::chrono::steady_clock;
using tuning::Gains;
using tuning::SpeedSample;
using tuning::StepFigures;

using tuning::Registers;
using tuning::kApproachExtraSeconds;
using tuning::kLongestCaptureSeconds;
using tuning::kSteadyForSeconds;
using tuning::kStillComingSeconds;
using GainWords = std::array<uint32_t, 3>;

inline constexpr size_t kRunWriteRequestBytes = 9 + 2 * 2;
inline constexpr uint16_t kLinkGuardSeconds = 1;      // R80 during a test: a dead program stops the motor

double WireSeconds(const LineSetting& line, size_t bytes) {
    return double(bytes) * BitsPerCharacter(line.lineMode) / double(line.baud);
}

int32_t SignedPair(const RegisterImage& image, uint16_t high) { return int32_t(image.Pair(high)); }

struct DriveLimits {
    double minRpm, maxRpm, accelerationRpmPerS, decelerationRpmPerS;
    double currentLimitAmps;  // 1.5 × R40, or R2 where less
};

// The driver a step talks to, with the stop command sent whatever ends a run.
class StepDriver {
public:
    explicit StepDriver(DriverLink& link) : link_(link) {}

    GainWords ReadGainWords() {
        link_.Read(blocks::kPid.start, blocks::kPid.count);
        const RegisterImage& image = link_.Image();
        const uint16_t first = Registers().gains;
        return {image.Pair(first), image.Pair(first + 2), image.Pair(first + 4)};
    }

    Gains ReadGains() {
        const GainWords words = ReadGainWords();
        return tuning::GainsFromPairs(words[0], words[1], words[2]);
    }

    void WriteGainWords(const GainWords& words) {
        for (size_t i = 0; i < words.size(); ++i) link_.Image().SetPair(Registers().gains + 2 * i, words[i]);
        link_.Write(blocks::kPid.start, blocks::kPid.count);
    }

    void WriteGains(const Gains& gains) { WriteGainWords(tuning::GainPairs(gains)); }

    uint16_t ReadWord(uint16_t address) {
        link_.Read(address, 1);
        return link_.Image().Get(address);
    }

    void WriteWord(uint16_t address, uint16_t value) {
        link_.Image().Set(address, value);
        link_.WriteSingle(address);
    }

    DriveLimits ReadLimits() {
        link_.Read(blocks::kMotor.start, blocks::kMotor.count);
        const uint16_t rated = link_.Image().Get(Registers().ratedCurrent);
        const uint16_t most = ReadWord(Registers().maxCurrent);
        const RegisterImage& image = link_.Image();
        return {double(std::abs(SignedPair(image, Registers().minSpeed))),
                double(std::abs(SignedPair(image, Registers().maxSpeed))), double(image.Get(Registers().acceleration)),
                double(image.Get(Registers().deceleration)), tuning::CurrentLimitAmps(rated, most)};
    }

    // Speed in RPM; throws when the driver reports a fault.
    double ReadSpeed() {
        link_.Read(Registers().speed, tuning::kSampleRegisters);
        RefuseFault();
        return SignedPair(link_.Image(), Registers().speed);
    }

    // The speed with the current (R8, just before it) in one read; throws on a fault as ReadSpeed.
    double ReadSpeedAndCurrent(double& amps) {
        link_.Read(Registers().current, tuning::kSampleWithCurrentRegisters);
        RefuseFault();
        amps = link_.Image().Get(Registers().current) / 100.0;
        return SignedPair(link_.Image(), Registers().speed);
    }

    const DriverLink& Link() const { return link_; }

    void RunTo(double rpm) {
        link_.Image().SetPair(kRunTargetRegister, uint32_t(int32_t(std::lround(rpm))));
        running_ = true;  // before the write: a command whose acknowledgement was lost may have started it
        link_.Write(kRunTargetRegister, 2);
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

    // Waits until the speed holds within a band for a while (around `rpm`, or around wherever it
    // is when none is given) and returns it; a motor still slowing down after a stop comes to rest.
    // A heavy motor is waited for as long as it keeps nearing its aim.
    double Steady(double change, const DriveLimits& limits, std::optional<double> rpm = std::nullopt) {
        const double rate = std::max(1.0, std::min(limits.accelerationRpmPerS, limits.decelerationRpmPerS));
        const double limit = change / rate + kApproachExtraSeconds;
        const auto begin = Clock::now();
        auto steadySince = begin, nearerSince = begin;
        double centre = rpm.value_or(ReadSpeed());
        double nearest = std::abs(ReadSpeed() - centre);
        for (;;) {
            const auto now = Clock::now();
            const double speed = ReadSpeed();
            const double band = std::max(2.0, std::abs(centre) * tuning::kSettlingBand / 2.0);
            if (std::abs(speed - centre) > band) {
                steadySince = now;
                if (!rpm) centre = speed;
            }
            // Nearing: the distance to the aim (or, coasting, the speed itself) still shrinks.
            const double distance = rpm ? std::abs(speed - *rpm) : std::abs(speed);
            if (distance < nearest - band / 2.0) {
                nearest = distance;
                nearerSince = now;
            }
            if (std::chrono::duration<double>(now - steadySince).count() >= kSteadyForSeconds) return speed;
            const double waited = std::chrono::duration<double>(now - begin).count();
            if (waited > limit && std::chrono::duration<double>(now - nearerSince).count() > kStillComingSeconds)
                throw Failure(ExitStatus::NotSettled,
                              "the speed did not settle" +
                                  (rpm ? " at " + std::to_string(std::lround(*rpm)) + " RPM" : std::string()) + " within " +
                                  std::to_string(std::lround(waited)) + " s (it was " + std::to_string(std::lround(speed)) +
                                  " RPM and no longer nearing)");
            if (const int signal = TakeStopSignal())
                throw Failure(ExitStatus(128 + signal), std::string("stopped by ") + StopSignalName(signal));
        }
    }

private:
    void RefuseFault() {
        const uint16_t code = link_.Image().Get(Registers().fault);
        if (code == 0) return;
        const FieldValue field = DescribeFieldOf(link_.Image(), Registers().fault);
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

// The figures and, where the current was read, whether its limit set them.
void AddFiguresJson(QJsonObject& json, const StepFigures& f, size_t samples) {
    for (const tuning::NamedFigure& figure : tuning::NamedFigures(f))
        json[figure.name] = figure.value ? QJsonValue(*figure.value) : QJsonValue();
    json["samples"] = int(samples);
    json["current_limited"] = f.currentLimit && f.currentLimit->setsResponse;
    json["peak_current_a"] = f.currentLimit ? QJsonValue(f.currentLimit->peakAmps) : QJsonValue();
    json["current_limit_a"] = f.currentLimit ? QJsonValue(f.currentLimit->limitAmps) : QJsonValue();
}

QJsonObject FiguresJson(const StepFigures& f, size_t samples) {
    QJsonObject json;
    AddFiguresJson(json, f, samples);
    return json;
}

bool CurrentLimited(const StepFigures& f) { return f.currentLimit && f.currentLimit->setsResponse; }

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FigureText(const std::optional<tuning::Figure>& figure, double scale, int decimals, const char* unit) {
    if (!figure) return "none";
    return Fixed(figure->value * scale, decimals) + " ± " + Fixed(figure->uncertainty * scale, decimals) + " " + unit;
}

// The current beside the figures: its peak, and when its limit held for much of the rise, that the
// figures are the limit's.
std::string CurrentText(const StepFigures& f) {
    if (!f.currentLimit) return "";
    const tuning::CurrentLimitFigure& c = *f.currentLimit;
    std::string text = "  current           peak " + Fixed(c.peakAmps, 2) + " A, limit " + Fixed(c.limitAmps, 2) +
                       " A (1.5 × R40, or R2 where less)\n";
    if (c.setsResponse)
        text += "  current-limited   the current was at its limit in " + Fixed(c.shareAtLimit * 100, 0) +
                " % of the readings up to 90 %: these figures describe the current limit, not the gains\n";
    if (c.reachedButGainsShaped)
        text += "  current limit     reached in " + Fixed(c.shareAtLimit * 100, 0) +
                " % of the readings up to 90 %; the plant identified with it shows the gains shaped what followed\n";
    if (c.setButAdviceCalm)
        text += "  current-limited   the current was at its limit in " + Fixed(c.shareAtLimit * 100, 0) +
                " % of the readings up to 90 %: the figures are the limit's; the gains are the advice for the plant "
                "identified with that limit, calm and settled on this step\n";
    return text;
}

// How the speed's noise weighs on the overshoot: what it lifts the filtered peak by, taken off
// when measured before the step.
std::string OvershootNote(const StepFigures& f) {
    if (f.overshootNoiseBiasPct < 0.005) return "";
    return f.overshootBiasTakenOff ? " (filtered; the noise's " + Fixed(f.overshootNoiseBiasPct, 2) + " % lift taken off, noise " +
                                         Fixed(f.noiseRpm, 1) + " RPM before the step)"
                                   : " (filtered; noise may lift it by " + Fixed(f.overshootNoiseBiasPct, 2) + " %)";
}

std::string FiguresText(const StepFigures& f, size_t samples, const Gains& gains) {
    return "  gains             Kp " + Fixed(gains.kp, 3) + "  Ki " + Fixed(gains.ki, 3) + "  Kd " + Fixed(gains.kd, 3) +
           "\n  rise 10-90 %      " + FigureText(f.riseTime, 1000.0, 1, "ms") +
           "\n  overshoot         " + FigureText(tuning::Figure(f.overshootPct), 1.0, 2, "%") + OvershootNote(f) +
           "\n  settling (" + Fixed(f.settlingBand * 100.0, f.settlingBand > tuning::kSettlingBand ? 1 : 0) + " %)" +
           std::string(f.settlingBand > tuning::kSettlingBand ? "  " : "    ") + FigureText(f.settlingTime, 1000.0, 1, "ms") +
           "\n  steady-state err  " + FigureText(tuning::Figure(f.steadyStateErrorRpm), 1.0, 1, "RPM") +
           "\n  samples           " + std::to_string(samples) + " at " + Fixed(f.sampleRateHz, 1) + " per second\n" +
           CurrentText(f);
}

// The runs' samples as the window exports them, one row a sample, numbered by run.
template <typename Runs>
void WriteCsv(const std::string& path, const Runs& runs) {
    if (path.empty()) return;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file) throw Failure(ExitStatus::FileError, "cannot write " + path + ": " + std::strerror(errno));
    std::fputs(tuning::kStepCsvHeader, file.get());
    int number = 0;
    for (const auto& run : runs) std::fputs(tuning::StepCsvRows(run, ++number).c_str(), file.get());
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw Failure(ExitStatus::FileError, "cannot write " + path + ": " + std::strerror(errno));
}

// What the line can carry, for the messages about too few readings.
std::string LineLimitText(const DriverLink& link) {
    if (link.Network())
        return "through a gateway the round trips are too slow; use a serial port at " +
               std::to_string(tuning::kStepTestBaud) + " baud for a step test";
    const double carried = tuning::LineReadingsPerSecond(link.Line().baud, BitsPerCharacter(link.Line().lineMode));
    return "at " + std::to_string(link.Line().baud) + " baud the line carries about " +
           std::to_string(std::lround(carried)) + " speed readings a second; " +
           (carried < tuning::kLeastSampleRateHz ? "use " + std::to_string(tuning::kStepTestBaud) + " for a step test"
                                                 : std::string("the driver or the adapter answered too slowly for a step test"));
}

std::string NeedText() {
    return "a step's figures need at least " + std::to_string(tuning::kLeastSamples) + " readings at " +
           Fixed(tuning::kLeastSampleRateHz, 0) + " a second or more";
}

// A line too slow for the figures is refused before the motor turns.
void RefuseSlowLine(const DriverLink& link) {
    if (link.Network()) return;  // known only from the readings themselves
    if (tuning::LineReadingsPerSecond(link.Line().baud, BitsPerCharacter(link.Line().lineMode)) >= tuning::kLeastSampleRateHz)
        return;
    throw Failure(ExitStatus::NoData, NeedText() + ": " + LineLimitText(link) + "; nothing was sent");
}

// Too few readings for the figures is a failure that names the line's own limit.
void RefuseTooFewSamples(const std::vector<SpeedSample>& samples, const DriverLink& link) {
    const auto shortfall = tuning::TooFewSamples(samples);
    if (!shortfall) return;
    // The adapter's round trips say why, with the figure, where the line alone would carry them.
    const std::string adapter = link.LatencyNote(tuning::kSampleRegisters);
    throw Failure(ExitStatus::NoData, "only " + std::to_string(shortfall->samples) + " speed readings (" +
                                          Fixed(shortfall->rateHz, 1) + " a second): " + NeedText() + "; " +
                                          LineLimitText(link) + (adapter.empty() ? "" : "; " + adapter));
}

// Registers a test sets for its own length (the link guard), each put back word for word at its
// end and read back, so that the driver ends with its own values whatever ended the test.
class TestSettings {
public:
    explicit TestSettings(StepDriver& driver) : driver_(driver) {}

    // Said under the register's name in the register table.
    void Set(uint16_t address, uint16_t value, const char* unit) {
        const uint16_t own = driver_.ReadWord(address);
        entries_.push_back({address, own, value, FindRegister(address)->key, unit});
        if (own != value) driver_.WriteWord(address, value);
    }

    // What was put back, one line for each; false in `ok` when a word could not be.
    std::string PutBack(bool& ok) {
        std::string text;
        ok = true;
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
            const std::string own = std::to_string(entry->own) + " " + entry->unit;
            const std::string what = "  " + std::string(entry->name) + " (R" + std::to_string(entry->address) + ") " +
                                     std::to_string(entry->test) + " " + entry->unit + " during the test; ";
            try {
                if (entry->own != entry->test) driver_.WriteWord(entry->address, entry->own);
                const uint16_t back = driver_.ReadWord(entry->address);
                if (back != entry->own) {
                    ok = false;
                    text += what + "the driver's own " + own + " was written but it holds " + std::to_string(back) + "\n";
                } else {
                    text += what + "the driver's own " + own + " put back and read back\n";
                }
            } catch (const Failure& failure) {
                ok = false;
                text += what + "the driver's own " + own + " could not be put back (" + failure.what() + ")\n";
            }
        }
        entries_.clear();
        return text;
    }

    bool Empty() const { return entries_.empty(); }

    QJsonArray Json() const {
        QJsonArray list;
        for (const Entry& entry : entries_)
            list.append(QJsonObject{{"register", entry.address}, {"key", entry.name}, {"test", entry.test}, {"own", entry.own}});
        return list;
    }

private:
    struct Entry {
        uint16_t address, own, test;
        const char* name;
        const char* unit;
    };
    StepDriver& driver_;
    std::vector<Entry> entries_;
};

// What a test is about to change, with the words that put it back, in the user's state folder
// before the first write: a program killed half way leaves it for `veltro9-cli recover`.
class TestJournal {
public:
    TestJournal(StepDriver& driver, const Options& options, const DriverLink& link, const char* operation,
                const GainWords& gains, bool fastRamps)
        // One file per driver, as restore keeps: runs on other lines or drivers never meet.
        : journal_(StateFolderJournal().empty() ? "" : JournalForDriver(StateFolderJournal(), options.port, link.Address())) {
        JournalEntry entry{options.port, link.Address(), operation, JournalTimeStampNow(), {}};
        RegisterRun gainRun{Registers().gains, {}};
        for (const uint32_t pair : gains) gainRun.words.insert(gainRun.words.end(), {uint16_t(pair >> 16), uint16_t(pair)});
        entry.runs.push_back(gainRun);
        if (fastRamps) {
            entry.runs.push_back({Registers().acceleration,
                                  {driver.ReadWord(Registers().acceleration), driver.ReadWord(Registers().deceleration)}});
        }
        if (options.linkGuard) entry.runs.push_back({Registers().linkStop, {driver.ReadWord(Registers().linkStop)}});
        if (journal_.Path().empty()) {
            note_ = "  no change journal was written (no state folder ($XDG_STATE_HOME, $HOME))\n";
            return;
        }
        // One left pending keeps the words from before that run: this one would change the driver unjournaled.
        if (const std::string error = journal_.Begin(entry); !error.empty())
            throw Failure(ExitStatus::Usage, error + " ('veltro9-cli recover'); nothing was written");
    }

    // Removed once the driver holds what the test is to leave; kept, and said, otherwise.
    std::string End(bool allBack) {
        if (!allBack && journal_.Path().size())
            return note_ + "  the change journal " + journal_.Path() + " keeps the words: veltro9-cli recover puts them back\n";
        const std::string why = journal_.End();
        return note_ + (why.empty() ? "" : "  the change journal could not be removed (" + why + ")\n");
    }

private:
    ChangeJournal journal_;
    std::string note_;
};

// The link guard: with R80 at 1 s, a program killed mid-test leaves a motor that stops by itself.
void GuardTheLink(TestSettings& settings, const Options& options) {
    if (options.linkGuard) settings.Set(Registers().linkStop, kLinkGuardSeconds, "s");
}

// The judging step's set-point jumps: R51/R52 at their fastest, so that the ramp's feed-forward does
// not do the loop's work and the response shows the gains.
using tuning::kFastestRamp;

void SetFastRamps(TestSettings& ramps) {
    ramps.Set(Registers().acceleration, kFastestRamp, "RPM/s");
    ramps.Set(Registers().deceleration, kFastestRamp, "RPM/s");
}

void PutBackRamps(TestSettings& ramps) {
    bool ok = true;
    const std::string said = ramps.PutBack(ok);
    if (!ok) throw Failure(ExitStatus::Differs, "the ramps could not be put back:\n" + said);
}

// The judging step: a few % of the maximum speed, up to the operating speed (--to) unless the
// operator gave its start.
Options SmallStep(Options options, const DriveLimits& limits) {
    if (options.stepFromGiven) return options;
    options.stepFromGiven = true;
    options.stepFrom = tuning::SmallStepStart(options.stepTo, limits.minRpm, limits.maxRpm);
    return options;
}

struct StepRun : tuning::StepRun {
    int stopSignal = 0;  // the signal that ended it early, 0 when it ran its course
};

// One step by the step engine: to `from` first when asked, then to `to`, captured, stopped and at
// rest. With `stopOnOscillation` a step whose speed keeps swinging after the ramp ends there.
StepRun RunStep(StepDriver& driver, const Options& options, const DriveLimits& limits, const Gains& gains,
                bool stopOnOscillation = false, TestSettings* fastRamps = nullptr) {
    tuning::StepPlan plan;
    plan.toRpm = options.stepTo;
    plan.captureSeconds = options.stepSeconds;
    plan.accelerationRpmPerS = fastRamps ? kFastestRamp : limits.accelerationRpmPerS;
    plan.decelerationRpmPerS = fastRamps ? kFastestRamp : limits.decelerationRpmPerS;
    plan.stopOnOscillation = stopOnOscillation;
    plan.approachRpmPerS = limits.accelerationRpmPerS;
    plan.currentLimitAmps = limits.currentLimitAmps;
    const double now = driver.ReadSpeed();
    if (options.stepFromGiven) {
        plan.fromRpm = options.stepFrom;
        if (options.stepFrom == 0.0 && now != 0.0) {
            driver.Stop();
            (void)driver.Steady(std::abs(now), limits, 0.0);
        }
    } else if (now != 0.0) {
        plan.fromRpm = driver.Steady(std::abs(now), limits);  // from the speed the motor holds
    }
    tuning::StepEngine engine(plan, gains);
    const LineSetting& line = driver.Link().Line();
    const double requestSeconds = WireSeconds(line, tuning::kSampleRequestBytes);
    const auto origin = Clock::now();
    // A reading or a command is timed from the try that was answered, a retry's included.
    const auto sent = [&] { return std::chrono::duration<double>(driver.Link().LastSent() - origin).count(); };
    StepRun run;
    using Order = tuning::StepEngine::Order;
    for (Order order = engine.Begin(); order != Order::Done;) {
        // The driver takes a request when its last byte is in, a reading's speed likewise.
        // The ramps are fast for the step alone: the approach and the stop keep the driver's own.
        if (fastRamps && order == Order::RunToTarget) SetFastRamps(*fastRamps);
        if (fastRamps && order == Order::Stop) PutBackRamps(*fastRamps);
        // The line's silence is waited out first, so that it is not taken for part of the reading.
        driver.Link().WaitForQuietLine();
        switch (order) {
            case Order::RunToStart:
            case Order::RunToTarget:
                driver.RunTo(order == Order::RunToStart ? *plan.fromRpm : plan.toRpm);
                order = engine.CommandTaken(sent() + WireSeconds(line, kRunWriteRequestBytes));
                break;
            case Order::Stop:
                driver.Stop();
                order = engine.CommandTaken(sent() + WireSeconds(line, tuning::kSampleRequestBytes));
                break;
            default: {
                std::optional<double> amps;
                double rpm = 0.0;
                if (engine.ReadsCurrent())
                    rpm = driver.ReadSpeedAndCurrent(amps.emplace());
                else
                    rpm = driver.ReadSpeed();
                order = engine.Reading(sent() + requestSeconds, rpm, amps);
            }
        }
        if ((run.stopSignal = TakeStopSignal()) != 0) {
            driver.Stop();
            if (fastRamps) PutBackRamps(*fastRamps);
            break;
        }
    }
    engine.Conclude();
    static_cast<tuning::StepRun&>(run) = engine.Run();
    if (run.stopSignal) return run;
    switch (run.ending) {
        case tuning::StepEnding::NotAtStart:
            if (stopOnOscillation) break;  // a tuning learns from the way there: it is the step
            throw Failure(ExitStatus::NotSettled, "the speed did not settle at " + std::to_string(std::lround(run.fromRpm)) +
                                                      " RPM (it was " + std::to_string(std::lround(run.endingRpm)) +
                                                      " RPM and no longer nearing)");
        case tuning::StepEnding::NotAtRest:
            throw Failure(ExitStatus::NotSettled, "the motor did not come to rest after the stop (it was " +
                                                      std::to_string(std::lround(run.endingRpm)) +
                                                      " RPM and no longer slowing)");
        case tuning::StepEnding::TooFewSamples: RefuseTooFewSamples(run.samples, driver.Link()); break;
        default: break;
    }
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
    RefuseSlowLine(driver.Link());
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

// The registers as first read, word for word: the page's three decimals could not always carry them.
void PutBackWords(StepDriver& driver, const GainWords& words) {
    driver.WriteGainWords(words);
    const GainWords back = driver.ReadGainWords();
    if (back != words) {
        const Gains wanted = tuning::GainsFromPairs(words[0], words[1], words[2]);
        const Gains held = tuning::GainsFromPairs(back[0], back[1], back[2]);
        throw Failure(ExitStatus::Differs,
                      "the driver holds " + GainsText(held) + " after the gains from before (" + GainsText(wanted) + ") were put back");
    }
}

tuning::StepRecord RecordOf(const StepRun& run) {
    tuning::StepRecord record;
    record.samples = run.samples;
    record.fromRpm = run.fromRpm;
    record.toRpm = run.toRpm;
    record.rampRpmPerSecond = run.rampRpmPerSecond;
    record.gains = run.gains;
    return record;
}

// The law's current limit from R40 and R2 (hundredths of an ampere), which the plant's
// identification takes as known.
std::optional<double> ReadLawLimit(StepDriver& driver) {
    const double rated = driver.ReadWord(Registers().ratedCurrent) / 100.0;
    const double most = driver.ReadWord(Registers().maxCurrent) / 100.0;
    return tuning::LawLimit(rated, most);
}

// What a tuning session did, for the report.
struct Session {
    std::optional<double> lawLimit;
    std::optional<tuning::Advice> advice;  // from the step of the gains left, else the last
    GainWords beforeWords{};
    Gains before;
    Gains after;
    std::optional<Gains> suggested;
    std::vector<StepRun> runs;
    std::vector<bool> runMet;
    std::string log;  // one line per step
    bool met = false;
    bool limitEnded = false;  // the current limit set the last step, which could not be made smaller
    int stopSignal = 0;
};

// Gains the session's rules write back: those from before go back as their words.
void WriteSessionGains(StepDriver& driver, const Session& session, const Gains& gains) {
    if (gains == session.before)
        PutBackWords(driver, session.beforeWords);
    else
        WriteAndConfirm(driver, gains);
}

// A step the current limit set is made half as large, toward the operating speed, while it stays
// large enough to stand out of the speed's noise; false when it cannot be.
bool HalveStep(Options& options, double noiseRpm) {
    const std::optional<double> from = tuning::HalvedStepStart(options.stepFrom, options.stepTo, noiseRpm);
    if (from) options.stepFrom = *from;
    return from.has_value();
}

// A step whose figures are too noisy to tell the style is made twice as large, away from the
// operating speed, while it can be (DoubledStepStart); false when it cannot be.
bool DoubleStep(Options& options, const DriveLimits& limits) {
    const std::optional<double> from = tuning::DoubledStepStart(options.stepFrom, options.stepTo, limits.minRpm, limits.maxRpm);
    if (from) options.stepFrom = *from;
    return from.has_value();
}

// The steps of a tuning session, each with the gains its rules give; an oscillating step's stop is
// followed at once by the gains they write back.
void RunSession(StepDriver& driver, Options options, const DriveLimits& limits, tuning::Style style, Session& session,
                TestSettings& ramps) {
    tuning::TuningSession rules(session.before, style, session.lawLimit);
    rules.CanWidenSteps(true);
    const bool captureChosen = options.stepSeconds > 0;
    for (;;) {
        const Gains gains = rules.Current();
        StepRun run = RunStep(driver, options, limits, gains, true, &ramps);
        const int number = rules.Steps() + 1;
        session.stopSignal = run.stopSignal;
        tuning::TuningSession::Next next;
        if (!session.stopSignal) next = rules.AfterStep(RecordOf(run), run.figures, run.oscillation);
        // The limit reached, but the gains shaped what followed: the figures are theirs.
        tuning::TuningSession::MarkCurrentLimit(run.figures, next);
        session.runs.push_back(run);
        session.runMet.push_back(tuning::MeetsStyle(run.figures, run.oscillation, style));
        const std::string way = run.ending == tuning::StepEnding::NotAtStart
                                    ? " (the way from rest to " + std::to_string(std::lround(run.toRpm)) +
                                          " RPM, which never settled there)"
                                    : "";
        session.log += "  step " + std::to_string(number) + ": " + GainsText(gains) + way + "  overshoot " +
                       Fixed(run.figures.overshootPct.value, 1) + " %, " +
                       (run.figures.settlingTime ? "settled in " + Fixed(run.figures.settlingTime->value * 1000, 0) + " ms"
                                                 : std::string("not settled")) +
                       (run.oscillation.sustained ? ", oscillating" : "") +
                       (CurrentLimited(run.figures)
                            ? run.oscillation.sustained ? ", current-limited"
                              : next.step ? ", current-limited (the next gains from the plant identified with the limit)"
                                          : ", current-limited (no gains from it)"
                            : "") +
                       "\n";
        if (session.stopSignal) return;
        if (next.writeBack) {
            WriteSessionGains(driver, session, *next.writeBack);
            session.log += "  oscillation: " + GainsText(*next.writeBack) + " written back\n";
        }
        // A capture time the operator chose is kept; otherwise an unsettled step is captured longer next time.
        if (next.captureAtLeastSeconds && !captureChosen)
            options.stepSeconds = std::min(kLongestCaptureSeconds, *next.captureAtLeastSeconds);
        session.suggested = rules.Suggested();
        session.advice = rules.Advised();
        if (next.currentLimited && !next.step && !rules.Met() && rules.Steps() < tuning::kMostTuningSteps &&
            HalveStep(options, run.noiseRpm)) {
            session.log += "  the current limit set that response: the same gains again on a step half as large, " +
                           std::to_string(std::lround(options.stepFrom)) + " → " +
                           std::to_string(std::lround(options.stepTo)) + " RPM\n";
            continue;
        }
        if (next.widerStep && rules.Steps() < tuning::kMostTuningSteps && DoubleStep(options, limits)) {
            session.log += "  the speed's noise left those figures too uncertain to tell the style: the same gains again on a "
                           "step twice as large, " + std::to_string(std::lround(options.stepFrom)) + " → " +
                           std::to_string(std::lround(options.stepTo)) + " RPM\n";
            continue;
        }
        if (next.currentLimited && !next.step && !rules.Met()) session.limitEnded = true;
        if (!next.step) break;
        WriteAndConfirm(driver, *next.step);
    }
    session.met = rules.Met();
    session.after = rules.Outcome();
}

QJsonArray RunsJson(const Session& session) {
    QJsonArray runs;
    for (size_t i = 0; i < session.runs.size(); ++i) {
        const StepRun& run = session.runs[i];
        QJsonObject json = FiguresJson(run.figures, run.samples.size());
        AddGainsJson(json, run.gains);
        json["from_rpm"] = run.fromRpm;
        json["to_rpm"] = run.toRpm;
        json["oscillating"] = run.oscillation.sustained;
        json["met"] = bool(session.runMet[i]);
        runs.append(json);
    }
    return runs;
}

QJsonValue PlantJson(const std::optional<tuning::Advice>& advice) {
    if (!advice) return QJsonValue();
    const tuning::PlantModel& plant = advice->plant;
    return QJsonObject{{"gain_rpm_per_s", plant.gain}, {"pole_per_s", plant.pole}, {"dead_time_s", plant.deadTime},
                       {"holding", advice->holdingOutput}, {"rms_error_rpm", plant.rmsErrorRpm}};
}

// The plant behind the loop and SIMC's gains for it, beside the advice that comes from them; a
// time constant longer than an hour is an integrator's.
inline constexpr double kLeastPole = 1.0 / 3600.0;
std::string AdviceText(const std::optional<tuning::Advice>& advice) {
    if (!advice) return "  no plant could be identified from the steps\n";
    const tuning::PlantModel& plant = advice->plant;
    return "  identified plant: " + Fixed(plant.gain, 2) + " RPM/s per unit of the law, time constant " +
           (plant.pole > kLeastPole ? Fixed(1.0 / plant.pole, 2) + " s" : std::string("none (an integrator)")) + ", dead time " +
           Fixed(plant.deadTime * 1000.0, 1) + " ms, " + Fixed(advice->holdingOutput, 2) +
           " units of the law holding the start speed (fitted within " +
           Fixed(plant.rmsErrorRpm, 1) + " RPM rms)\n  SIMC for it: " + GainsText(advice->simc) + "; advised " +
           GainsText(advice->checked) + " (the model's step: overshoot " + Fixed(advice->predictedOvershootPct, 1) + " %, " +
           (advice->predictedSettled ? "settled" : "not settled") + ")\n";
}

// The link guard's line, or what puts it back failing.
std::string PutBackSettings(TestSettings& settings, const Options& options, bool& ok) {
    ok = true;
    if (!options.linkGuard) return "  link guard off (--no-link-guard): comm_stop_time stayed the driver's own\n";
    return settings.PutBack(ok);
}

}  // namespace

// A capture whose readings an adapter held back (a USB latency timer) says so with the figure:
// the rate it reached is the adapter's, not the line's.
std::string AdapterLimitNote(const DriverLink& link) {
    const std::string note = link.LatencyNote(tuning::kSampleRegisters);
    return note.empty() ? "" : "  " + note + "\n";
}

Result Step(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    StepDriver driver(*link);
    const Gains gains = driver.ReadGains();
    const std::string what = "step to " + std::to_string(std::lround(options.stepTo)) + " RPM";
    const DriveLimits limits = Prepare(driver, options, gains, what);
    TestSettings settings(driver);
    TestJournal journal(driver, options, *link, "step", driver.ReadGainWords(), false);
    StepRun run;
    try {
        GuardTheLink(settings, options);
        run = RunStep(driver, options, limits, gains);
    } catch (const Failure& failure) {
        const std::string stopped = driver.StopAfter(failure.what());
        bool ok = true;
        std::string back = PutBackSettings(settings, options, ok);
        back += journal.End(ok);
        throw Failure(failure.Status(), stopped + "\n" + back);
    }
    bool settingsBack = true;
    std::string back = PutBackSettings(settings, options, settingsBack);
    back += journal.End(settingsBack);
    WriteCsv(options.csvFile, std::vector<tuning::StepRun>{run});
    Result result;
    result.text = "Step from " + std::to_string(std::lround(run.fromRpm)) + " to " + std::to_string(std::lround(run.toRpm)) +
                  " RPM (" + link->Where() + ")\n" + FiguresText(run.figures, run.samples.size(), gains) +
                  AdapterLimitNote(*link);
    if (run.oscillation.sustained)
        result.text += "  the speed keeps swinging: " + Fixed(run.oscillation.peakToPeakRpm, 0) + " RPM peak to peak at " +
                       Fixed(run.oscillation.frequencyHz, 1) + " Hz\n";
    result.text += "  the operator's own test: the set-point ramps at R51/R52 (" +
                   std::to_string(std::lround(run.rampRpmPerSecond)) +
                   " RPM/s here), which shapes this response; tune judges gains on a small step with fast ramps\n" + back;
    result.json = FiguresJson(run.figures, run.samples.size());
    AddGainsJson(result.json, gains);
    result.json["from_rpm"] = run.fromRpm;
    result.json["to_rpm"] = run.toRpm;
    result.json["oscillating"] = run.oscillation.sustained;
    result.json["link_guard"] = options.linkGuard;
    AddDriver(result.json, *link);
    if (run.stopSignal) return Stopped(std::move(result), run.stopSignal);
    if (!settingsBack) result.status = ExitStatus::Differs;
    return result;
}

// The driver keeps tuned gains only with --apply and only when their own step met the style;
// otherwise the words read before the tuning go back, whatever ended it.
Result Tune(const Options& given, Trace* trace) {
    const auto link = OpenLink(given, trace);
    StepDriver driver(*link);
    Options options = given;
    const tuning::Style style = StyleNamed(options.style);
    Session session;
    session.beforeWords = driver.ReadGainWords();
    session.before = tuning::GainsFromPairs(session.beforeWords[0], session.beforeWords[1], session.beforeWords[2]);
    if (options.stepTo == 0.0) options.stepTo = std::round(driver.ReadLimits().maxRpm / 2.0);
    const DriveLimits limits = Prepare(driver, options, session.before, "tuning with steps to " +
                                                                          std::to_string(std::lround(options.stepTo)) + " RPM");
    session.lawLimit = ReadLawLimit(driver);
    TestSettings settings(driver), ramps(driver);
    TestJournal journal(driver, options, *link, "tuning", session.beforeWords, true);
    Result result;
    std::optional<Failure> failed;
    bool applied = false;
    bool gainsBack = true;
    std::string outcome;
    try {
        GuardTheLink(settings, options);
        const Options small = SmallStep(options, limits);
        result.text += "  each step " + std::to_string(std::lround(small.stepFrom)) + " → " +
                       std::to_string(std::lround(small.stepTo)) +
                       " RPM with R51/R52 at their fastest for the step (the driver's own put back after each)\n";
        RunSession(driver, small, limits, style, session, ramps);
        applied = options.apply && session.met && session.stopSignal == 0;
        if (applied) {
            WriteAndConfirm(driver, session.after);
        } else {
            PutBackWords(driver, session.beforeWords);
            session.after = session.before;
            if (options.apply && session.stopSignal == 0)
                outcome = "  no step met the style: the gains from before were put back, not the tuned ones\n";
        }
    } catch (const Failure& failure) {
        std::string what = driver.StopAfter(failure.what());
        try {
            PutBackWords(driver, session.beforeWords);
            what += "; the gains from before were put back";
        } catch (const Failure& again) {
            gainsBack = false;
            what += "; the gains from before could not be put back (" + std::string(again.what()) + ")";
        }
        session.after = session.before;
        failed.emplace(failure.Status(), what);
    }
    bool rampsBack = true, settingsBack = true;
    std::string back = ramps.PutBack(rampsBack);
    back += PutBackSettings(settings, options, settingsBack);
    settingsBack = settingsBack && rampsBack;
    back += journal.End(gainsBack && settingsBack);
    result.text = "Tuning (" + std::string(options.style) + ", " + link->Where() + ")\n" + result.text + session.log;
    result.json["style"] = Json(options.style);
    result.json["steps"] = int(session.runs.size());
    result.json["runs"] = RunsJson(session);
    result.json["met"] = session.met;
    result.json["applied"] = applied;
    result.json["gains_before"] = GainsJson(session.before);
    result.json["gains_after"] = GainsJson(session.after);
    result.json["suggested"] = session.suggested ? QJsonValue(GainsJson(*session.suggested)) : QJsonValue();
    result.json["plant"] = PlantJson(session.advice);
    result.json["simc"] = session.advice ? QJsonValue(GainsJson(session.advice->simc)) : QJsonValue();
    result.json["link_guard"] = options.linkGuard;
    try {
        AddDriver(result.json, *link);
    } catch (const Failure&) {
        if (!failed) throw;
        Merge(result.json, UnreadDriverJson(options));  // a lost port must not take the steps' report with it
    }
    if (failed) {
        // Every ending lists the steps it tried.
        result.status = failed->Status();
        result.text = std::string("veltro9-cli: ") + failed->what() + "\n" + result.text + back;
        result.json["error"] = QString::fromStdString(failed->what());
        return result;
    }
    const StepRun& last = session.runs.back();
    WriteCsv(options.csvFile, session.runs);
    result.text += AdviceText(session.advice) +
                   (session.met ? "  the response meets the style\n" : "  the response did not meet the style\n") +
                   outcome +
                   (session.limitEnded ? "  the current limit set the last step's response and no smaller step was left to "
                                         "try (the steps' number, or the speed's noise): no gains were suggested from it\n"
                                       : "") +
                   (session.suggested ? "  suggested: " + GainsText(*session.suggested) + "\n" : "") +
                   "  before: " + GainsText(session.before) + "\n  now:    " + GainsText(session.after) +
                   (options.apply ? "" : " (written back; --apply keeps the tuned gains)") + "\n" + back + "Last step:\n" +
                   FiguresText(last.figures, last.samples.size(), last.gains) + AdapterLimitNote(*link);
    AddFiguresJson(result.json, last.figures, last.samples.size());
    AddGainsJson(result.json, last.gains);
    result.json["oscillating"] = last.oscillation.sustained;
    if (session.stopSignal) return Stopped(std::move(result), session.stopSignal);
    if (!session.met || !settingsBack) result.status = ExitStatus::Differs;
    return result;
}

}  // namespace veltro9::cli
