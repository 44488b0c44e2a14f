// tuning_bench: the speed-loop tuning as an operator runs it, veltro9-cli against veltro9-sim.
//  1. Capture rate: `step` at 115200 with the simulator keeping the line's time (--wire-time).
//  2. Truth: each figure `step` measures beside the same figure from the simulator's --truth.
//  3. At 9600 baud: a step refused with the line's limit.
//  4. 30 random plants (inertia 0.1-20x nominal, load 0-80 % of the rated torque, speed noise 0-10
//     RPM), each tuned with `tune --apply` from the factory gains, 10x too high and 10x too low; the
//     gains left judged on a small step with fast ramps against the simulator's truth, their Kp
//     beside SIMC's for the plant the tool identified and for the plant identified from the truth.
//
// Usage: tuning_bench [--quick] [--check] [--plants N] [--first-plant K] [--tuning-only]
//   --plants N        N random plants (30 by default, 3 with --quick)
//   --first-plant K   start at the K-th plant of the same sequence (to share a run among processes)
//   --tuning-only     the random plants alone

#include <unistd.h>

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sim_plant.h"
#include "tuning/gain_suggestion.h"
#include "tuning/plant_identification.h"
#include "tuning/step_figures.h"

namespace fs = std::filesystem;
using veltro9::sim::test::SimProcess;
using namespace veltro9::bench;

namespace {

constexpr double kGoalSamplesPerSecond = 420;
constexpr double kGoalOvershootPoints = 1.0;
constexpr double kGoalReachedShare = 0.9;
constexpr int kPlants = 30;
constexpr double kNominalInertia = 0.006;  // kg*m^2, the simulator's default
constexpr double kRatedTorque = 1.0;       // N*m: 0.1 N*m/A at the factory's rated 10 A
constexpr double kTuneTargetRpm = 1000;
constexpr double kSmallStepRpm = 150;      // the tool's small step: 5 % of the factory's 3000 RPM
constexpr double kJudgingSeconds = 4.0;    // long enough for a heavy motor held at its current limit
constexpr double kFactoryLawLimit = 50.0;  // 1.5 × the rated 10 A over 0.3 A a unit of the law
constexpr double kLimitCycleRpm = 0.5;     // the exact speed of a calm loop holds far closer than this

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// Prints each figure beside its goal and gathers the verdicts; once allMet is false, no later line
// can set it back.
struct Report {
    bool allMet = true;
    void Line(const char* what, double value, const char* unit, const std::string& goal, bool met) {
        std::printf("  %-44s %10.3f %-6s [goal %s: %s]\n", what, value, unit, goal.c_str(), Verdict(met));
        allMet = allMet && met;
    }
};

void CaptureAndTruth(const fs::path& dir, Report& report) {
    std::printf("\n== Speed-loop tuning: capture rate and figures against the simulator's truth ==\n");
    struct Plant {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> gains;
    };
    const Plant plants[] = {
        {"factory gains", {}, {}},
        {"speed noise 3 RPM, load 30 %", {"--speed-noise", "3", "--load", "0.3"}, {}},
        {"light motor (0.3x inertia)", {"--inertia", "0.0018"}, {}},
        {"gains ten times too high", {}, {"kp=10", "ki=1"}},
    };
    for (const Plant& plant : plants) {
        const fs::path truthFile = dir / "truth.csv";
        PlantProcess sim(plant.args, truthFile, dir);
        int status = 0;
        if (!plant.gains.empty()) RunCli(With(With({"set"}, plant.gains), Link(sim)), status);
        const QJsonObject step = RunCli(With({"step", "--to", "1000", "--yes"}, Link(sim)), status);
        sim.Stop();
        std::printf(" %s:\n", plant.name);
        if (status != 0 || step.isEmpty()) {
            std::printf("  step failed (exit %d)\n", status);
            report.allMet = false;
            continue;
        }
        const double rate = step["sample_rate_hz"].toDouble();
        const double period = rate > 0 ? 1.0 / rate : 1.0;
        report.Line("speed samples a second at 115200", rate, "/s", ">= 420", rate >= kGoalSamplesPerSecond);
        const auto truth = veltro9::tuning::MeasureStep(TruthOfStep(truthFile, 1000, 3.0),
                                                        step["from_rpm"].toDouble(), 1000);
        const auto timeLine = [&](const char* what, const char* key, const std::optional<veltro9::tuning::Figure>& exact) {
            if (!exact || step[key].isNull()) {
                std::printf("  %-44s %10s        [truth %s, measured %s]\n", what, "-", exact ? "has it" : "none",
                            step[key].isNull() ? "none" : "has it");
                report.allMet = report.allMet && (!exact == step[key].isNull());
                return;
            }
            const double off = std::abs(step[key].toDouble() - exact->value);
            report.Line(what, off * 1000, "ms", "<= one sample period " + std::to_string(period * 1000).substr(0, 4) + " ms",
                        off <= period + 0.001);
        };
        timeLine("rise time, measured - truth", "rise_time_s", truth.riseTime);
        timeLine("settling time, measured - truth", "settling_time_s", truth.settlingTime);
        const double overshootOff = std::abs(step["overshoot_pct"].toDouble() - truth.overshootPct.value);
        report.Line("overshoot, measured - truth", overshootOff, "points", "<= 1", overshootOff <= kGoalOvershootPoints);
    }
}

// The judging check: a small step with the ramps at their fastest, measured on the truth.
struct Judged {
    bool overshootOk = false, settled = false, swinging = false;
    double overshoot = 0;
    double limitCycleRpm = 0;  // peak to peak of the exact speed over the last half second
    std::optional<veltro9::tuning::Gains> simc;  // for the plant identified from the exact speed
};

// A limit cycle of any size: over the last second the exact speed of a calm loop comes to rest at
// its target, or (with a noisy speed fed back) wanders without a period; one that cycles repeats
// itself, so its swing correlates with itself a period later. Its peak to peak, 0 when none.
double LimitCycle(const std::vector<veltro9::tuning::SpeedSample>& samples) {
    constexpr size_t kTail = 1000, kLongestPeriod = 300;
    constexpr double kRepeats = 0.5;
    if (samples.size() < kTail + 1) return 0;
    std::vector<double> x;
    for (auto s = samples.end() - kTail; s != samples.end(); ++s) x.push_back(s->rpm);
    double mean = 0;
    for (const double v : x) mean += v / double(kTail);
    double power = 0, low = 1e300, high = -1e300;
    for (double& v : x) v -= mean, power += v * v, low = std::min(low, v), high = std::max(high, v);
    if (high - low <= kLimitCycleRpm / 10) return 0;
    const auto correlation = [&](size_t lag) {
        double sum = 0;
        for (size_t i = lag; i < kTail; ++i) sum += x[i] * x[i - lag];
        return sum / power * double(kTail) / double(kTail - lag);
    };
    bool crossed = false;
    for (size_t lag = 1; lag <= kLongestPeriod; ++lag) {
        const double r = correlation(lag);
        if (r < 0) crossed = true;
        else if (crossed && r > kRepeats) return high - low;
    }
    return 0;
}

// Settled into the band the tool allows for the plant's speed noise: the loop feeds the noisy
// reading back, so the exact speed wanders with it.
Judged JudgeOnTruth(const fs::path& truthFile, double from, double to, const veltro9::tuning::Gains& gains, double noiseRpm) {
    const auto samples = TruthOfStep(truthFile, to, kJudgingSeconds);
    const auto figures = veltro9::tuning::MeasureStep(samples, from, to, noiseRpm);
    const auto swing = veltro9::tuning::DetectOscillation(samples, from, to, veltro9::tuning::kOscillationGraceSeconds);
    Judged judged{figures.overshootPct.value <= 10.0, figures.settlingTime.has_value(), swing.sustained,
                  figures.overshootPct.value, LimitCycle(samples), std::nullopt};
    judged.swinging = judged.swinging || judged.limitCycleRpm > kLimitCycleRpm;
    veltro9::tuning::StepRecord record{samples, from, to, 65535, gains};
    if (const auto plant = veltro9::tuning::FitPlant(record, kFactoryLawLimit))
        judged.simc = veltro9::tuning::SimcGains(*plant, veltro9::tuning::Style::Standard);
    return judged;
}

// Kp over SIMC's, or 0 where there is no SIMC figure.
double SimcRatio(double kp, const QJsonValue& simc) { return simc.isObject() ? kp / simc.toObject()["kp"].toDouble() : 0; }
bool NearSimc(double ratio) { return ratio >= 0.5 && ratio <= 2.0; }

void RandomPlants(const fs::path& dir, int first, int plants, Report& report) {
    std::printf("\n== Speed-loop tuning: %d random plants from plant %d (inertia 0.1-20x, load 0-80 %%, noise 0-10 RPM), "
                "tune --apply --style standard from the factory gains, 10x too high and 10x too low ==\n",
                plants, first);
    std::mt19937 random(2027);
    std::uniform_real_distribution<double> logInertia(std::log(0.1), std::log(20.0));
    std::uniform_real_distribution<double> loadShare(0.0, 0.8);
    std::uniform_real_distribution<double> noiseRpm(0.0, 10.0);
    const struct {
        const char* name;
        std::vector<std::string> gains;
    } starts[] = {{"factory", {}}, {"10x high", {"kp=10", "ki=1"}}, {"10x low", {"kp=0.1", "ki=0.01"}}};
    int runs = 0, good = 0, swinging = 0, saidMet = 0, metWrongly = 0, failed = 0, totalSteps = 0;
    int nearToolSimc = 0, nearTruthSimc = 0;
    for (int i = 0; i < first - 1 + plants; ++i) {
        const double inertia = std::exp(logInertia(random));
        const double load = loadShare(random);
        const double noise = noiseRpm(random);
        if (i < first - 1) continue;
        for (const auto& start : starts) {
            const fs::path truthFile = dir / "truth.csv";
            PlantProcess sim({"--inertia", std::to_string(kNominalInertia * inertia), "--load",
                              std::to_string(load * kRatedTorque), "--speed-noise", std::to_string(noise)},
                             truthFile, dir);
            int status = 0;
            if (!start.gains.empty()) RunCli(With(With({"set"}, start.gains), Link(sim)), status);
            const QJsonObject tune = RunCli(
                With({"tune", "--apply", "--yes", "--style", "standard", "--to", std::to_string(int(kTuneTargetRpm))},
                     Link(sim)),
                status);
            const int tuneStatus = status;
            const bool met = tune["met"].toBool() && tune["applied"].toBool();
            // The gains left, judged on a small step with fast ramps against the truth.
            const double from = kTuneTargetRpm - kSmallStepRpm;
            RunCli(With({"set", "default_inc_acc=65535", "default_dec_acc=65535"}, Link(sim)), status);
            sim.Stop();
            PlantProcess again({"--inertia", std::to_string(kNominalInertia * inertia), "--load",
                                std::to_string(load * kRatedTorque), "--speed-noise", std::to_string(noise)},
                               truthFile, dir);
            const QJsonObject after = tune["gains_after"].toObject();
            RunCli(With({"set", "kp=" + std::to_string(after["kp"].toDouble()), "ki=" + std::to_string(after["ki"].toDouble()),
                         "default_inc_acc=65535", "default_dec_acc=65535"},
                        Link(again)),
                   status);
            RunCli(With({"step", "--from", std::to_string(int(from)), "--to", std::to_string(int(kTuneTargetRpm)), "--yes",
                         "--seconds", std::to_string(int(kJudgingSeconds))},
                        Link(again)),
                   status);
            again.Stop();
            const veltro9::tuning::Gains left{after["kp"].toDouble(), after["ki"].toDouble(), after["kd"].toDouble()};
            const Judged judged = JudgeOnTruth(truthFile, from, kTuneTargetRpm, left, noise);
            const double toolRatio = SimcRatio(left.kp, tune["simc"]);
            const double truthRatio = judged.simc ? left.kp / judged.simc->kp : 0;
            nearToolSimc += NearSimc(toolRatio);
            nearTruthSimc += NearSimc(truthRatio);
            ++runs;
            const bool truthGood = judged.overshootOk && judged.settled && !judged.swinging;
            good += truthGood;
            swinging += judged.swinging;
            saidMet += met;
            metWrongly += met && !truthGood;
            failed += tune.contains("error");
            totalSteps += tune["steps"].toInt();
            std::printf("  plant %2d (%5.2fx, load %2.0f %%, noise %4.1f) from %-8s: exit %d, %d steps, %s, Kp %.3f Ki %.3f;"
                        " Kp/SIMC %.2f (truth's plant %.2f); truth: overshoot %.1f %%, %s%s%s\n",
                        i + 1, inertia, load * 100, noise, start.name, tuneStatus, tune["steps"].toInt(),
                        met ? "met, applied" : "not met", after["kp"].toDouble(), after["ki"].toDouble(), toolRatio,
                        truthRatio, judged.overshoot,
                        judged.settled ? "settled" : "NOT settled", judged.swinging ? (", OSCILLATING " + std::to_string(judged.limitCycleRpm).substr(0, 4) + " RPM p-p").c_str() : "",
                        tune.contains("error") ? (", " + tune["error"].toString().toStdString()).c_str() : "");
            std::fflush(stdout);
        }
    }
    std::printf(" summary over %d tunings:\n", runs);
    const double share = runs ? double(good) / runs : 0;
    report.Line("left gains: overshoot <= 10 % and settled", share * 100, "%", ">= 95 %", share >= 0.95);
    report.Line("left gains oscillating (truth)", swinging, "", "0", swinging == 0);
    report.Line("said met where the truth disagrees", metWrongly, "", "0", metWrongly == 0);
    std::printf("  %-44s %10d\n", "said met (and applied)", saidMet);
    std::printf("  %-44s %10d\n", "tunings that ended in a failure", failed);
    std::printf("  %-44s %10.2f\n", "mean steps per tuning", runs ? double(totalSteps) / runs : 0.0);
    const double nearTool = runs ? double(nearToolSimc) / runs : 0, nearTruth = runs ? double(nearTruthSimc) / runs : 0;
    report.Line("final Kp 0.5-2x SIMC (tool's identified plant)", nearTool * 100, "%", "100 %", nearToolSimc == runs);
    report.Line("final Kp 0.5-2x SIMC (plant from the truth)", nearTruth * 100, "%", "100 %", nearTruthSimc == runs);
}

// At the factory line a step is refused with the line's limit, not measured at a rate it cannot carry.
void SlowLine(const fs::path& dir, Report& report) {
    std::printf("\n== Speed-loop tuning: a step at 9600 baud ==\n");
    SimProcess sim({"--wire-time"}, dir.string());
    int status = 0;
    RunCli({"step", "--to", "1000", "--yes", "--port", sim.Path(), "-b", "9600", "--json"}, status);
    sim.Stop();
    report.Line("exit status of step at 9600 (8: too few readings)", status, "", "8", status == 8);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, check = false, tuningOnly = false;
    int plants = 0, first = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--plants") == 0 && i + 1 < argc) plants = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--first-plant") == 0 && i + 1 < argc) first = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--tuning-only") == 0) tuningOnly = true;
        else {
            std::fprintf(stderr, "usage: tuning_bench [--quick] [--check] [--plants N] [--first-plant K] [--tuning-only]\n");
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("veltro9_tuning_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The tunings' change journals stay in the run's own folder, never the user's.
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    Report report;
    if (!tuningOnly) {
        CaptureAndTruth(dir, report);
        SlowLine(dir, report);
    }
    RandomPlants(dir, first, plants > 0 ? plants : quick ? kPlants / 10 : kPlants, report);
    fs::remove_all(dir);
    return check && !report.allMet ? 1 : 0;
}
