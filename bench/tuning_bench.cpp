// tuning_bench: the speed-loop tuning as an operator runs it, veltro9-cli against veltro9-sim.
//  1. Capture rate: `step` at 115200 with the simulator keeping the line's time (--wire-time).
//  2. Truth: each figure `step` measures beside the same figure from the simulator's --truth.
//  3. 50 random plants (inertia 0.3-10x nominal, load 0-50 % of the rated torque): `tune --apply`
//     from the factory gains; how many reach the standard style in at most 6 steps, and whether
//     any ends oscillating (a last `step` with the gains it left looks).
//
// Usage: tuning_bench [--quick] [--check]

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sim_process.h"
#include "tuning/step_figures.h"

namespace fs = std::filesystem;
using veltro9::sim::test::SimProcess;

namespace {

constexpr double kGoalSamplesPerSecond = 200;
constexpr double kGoalOvershootPoints = 1.0;
constexpr double kGoalReachedShare = 0.9;
constexpr int kPlants = 50;
constexpr double kNominalInertia = 0.006;  // kg*m^2, the simulator's default
constexpr double kRatedTorque = 1.0;       // N*m: 0.1 N*m/A at the factory's rated 10 A
constexpr double kTuneTargetRpm = 1000;

// Single quotes make the shell pass the text as one unchanged argument; the text must not contain
// a single quote, which would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The command line tool's JSON result, its exit status beside it.
QJsonObject RunCli(const std::vector<std::string>& args, int& status) {
    std::string command = VELTRO9_CLI_BINARY;
    for (const std::string& arg : args) command += " " + Quote(arg);
    // Only stdout is captured, so messages on stderr cannot mix with the JSON.
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // A pipe that did not open and a tool that did not exit normally both end as status -1;
    // otherwise status is the tool's own exit code.
    const int raw = pipe ? ::pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Output that does not parse gives an empty object, which callers can test with isEmpty.
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

std::vector<std::string> Link(const SimProcess& sim) { return {"--port", sim.Path(), "-b", "115200", "--json"}; }

// Takes the first list by value, so the caller's list stays as it was; the order is kept, with the
// command's words before the link options.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Truth {
    std::vector<veltro9::tuning::SpeedSample> samples;
};

// Cuts one step out of the truth file and shifts its times to start near zero. The result is empty
// if the file cannot be read or the target never appears in the second column.
std::vector<veltro9::tuning::SpeedSample> TruthOfStep(const fs::path& path, double target, double seconds) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<veltro9::tuning::SpeedSample> samples;
    double start = -1;
    while (std::getline(in, line)) {
        double t, tg, sp, v;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &tg, &sp, &v) != 4) continue;
        // The step starts at the first row whose second column equals the target exactly. Start is
        // set 1 ms earlier, so a first row at 2.500 s becomes a sample at 0.001 s. Later rows
        // cannot move it.
        if (start < 0 && tg == target) start = t - 0.001;
        if (start >= 0 && t - start <= seconds) samples.push_back({t - start, v});
    }
    return samples;
}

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
    // args go to the simulator's command line, while gains are written through the command line
    // tool once it runs. Empty gains leave the simulator's own in place.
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
        // Removing the previous plant's file means a run that writes none cannot be judged by old
        // data.
        fs::remove(truthFile);
        std::vector<std::string> args = With(plant.args, {"--wire-time", "--truth", truthFile.string()});
        SimProcess sim(args, dir.string());
        int status = 0;
        RunCli(With({"set", "usart_baudrate=4"}, Link(sim)), status);  // the driver's line to 115200
        if (!plant.gains.empty()) RunCli(With(With({"set"}, plant.gains), Link(sim)), status);
        // Each call overwrites status, so the check below sees the exit code of this step alone.
        const QJsonObject step = RunCli(With({"step", "--to", "1000", "--yes"}, Link(sim)), status);
        // The simulator is stopped before its truth file is read, so the reading does not race
        // with its writing.
        sim.Stop();
        std::printf(" %s:\n", plant.name);
        if (status != 0 || step.isEmpty()) {
            std::printf("  step failed (exit %d)\n", status);
            report.allMet = false;
            continue;
        }
        const double rate = step["sample_rate_hz"].toDouble();
        // A rate of 250 a second gives 4 ms. A missing rate reads as 0 and falls back to a period
        // of one second, which avoids a division by zero; the rate line itself then misses its
        // goal.
        const double period = rate > 0 ? 1.0 / rate : 1.0;
        report.Line("speed samples a second at 115200", rate, "/s", ">= 200", rate >= kGoalSamplesPerSecond);
        // The truth goes through MeasureStep with the starting speed the tool reported, so both
        // sets of figures refer to the same step from the same speed.
        const auto truth = veltro9::tuning::MeasureStep(TruthOfStep(truthFile, 1000, 3.0),
                                                        step["from_rpm"].toDouble(), 1000);
        const auto timeLine = [&](const char* what, const char* key, const std::optional<veltro9::tuning::Figure>& exact) {
            if (!exact || step[key].isNull()) {
                std::printf("  %-44s %10s        [truth %s, measured %s]\n", what, "-", exact ? "has it" : "none",
                            step[key].isNull() ? "none" : "has it");
                // A figure absent on both sides counts as agreement; one absent on a single side
                // fails the report.
                report.allMet = report.allMet && (!exact == step[key].isNull());
                return;
            }
            const double off = std::abs(step[key].toDouble() - exact->value);
            // The accepted difference is one sample period plus 1 ms, so 5 ms at 250 samples a
            // second. Values are compared in seconds and printed in milliseconds.
            report.Line(what, off * 1000, "ms", "<= one sample period " + std::to_string(period * 1000).substr(0, 4) + " ms",
                        off <= period + 0.001);
        };
        timeLine("rise time, measured - truth", "rise_time_s", truth.riseTime);
        timeLine("settling time, measured - truth", "settling_time_s", truth.settlingTime);
        const double overshootOff = std::abs(step["overshoot_pct"].toDouble() - truth.overshootPct.value);
        report.Line("overshoot, measured - truth", overshootOff, "points", "<= 1", overshootOff <= kGoalOvershootPoints);
    }
}

void RandomPlants(const fs::path& dir, int plants, Report& report) {
    std::printf("\n== Speed-loop tuning: %d random plants, tune --apply from the factory gains ==\n", plants);
    // The fixed seed repeats the same plants from run to run with the same standard library.
    // Inertia is drawn before load for each plant, so a quick run tests the first plants of the
    // full run.
    std::mt19937 random(2024);
    // Drawing the logarithm spreads plants evenly by ratio: about a third fall below nominal
    // inertia, where a plain uniform draw from 0.3 to 10 would put only about 7 % there.
    std::uniform_real_distribution<double> logInertia(std::log(0.3), std::log(10.0));
    std::uniform_real_distribution<double> loadShare(0.0, 0.5);
    int reached = 0, oscillating = 0, totalSteps = 0;
    for (int i = 0; i < plants; ++i) {
        const double inertia = std::exp(logInertia(random));
        const double load = loadShare(random);
        // The drawn inertia is a multiple of nominal, so 2.0 is passed on as 0.012.
        SimProcess sim({"--inertia", std::to_string(kNominalInertia * inertia), "--load", std::to_string(load * kRatedTorque),
                        "--wire-time"},
                       dir.string());
        int status = 0;
        RunCli(With({"set", "usart_baudrate=4"}, Link(sim)), status);
        const QJsonObject tune =
            RunCli(With({"tune", "--apply", "--yes", "--to", std::to_string(int(kTuneTargetRpm))}, Link(sim)), status);
        const int steps = tune["steps"].toInt();
        // Missing fields read as false and 0, so a tuning that returned no result counts as not
        // reached.
        const bool met = tune["met"].toBool() && steps <= 6;
        // Runs on the same simulator while it is still up, so it tests the gains the tuning left
        // there.
        const QJsonObject check = RunCli(With({"step", "--to", std::to_string(int(kTuneTargetRpm)), "--yes"}, Link(sim)), status);
        // An empty answer counts as oscillating, so a failed check cannot pass as a steady plant.
        const bool swinging = check.isEmpty() || check["oscillating"].toBool();
        sim.Stop();
        reached += met;
        oscillating += swinging;
        totalSteps += steps;
        // The strings built for the arguments live until the whole printf call ends, so their
        // c_str pointers stay valid while it prints.
        std::printf("  plant %2d: inertia %5.2fx, load %2.0f %%: %d step%s, %s, Kp %.3f Ki %.3f; then overshoot %.1f %%%s%s\n",
                    i + 1, inertia, load * 100, steps, steps == 1 ? "" : "s", met ? "standard reached" : "NOT reached",
                    tune["gains_after"].toObject()["kp"].toDouble(), tune["gains_after"].toObject()["ki"].toDouble(),
                    check["overshoot_pct"].toDouble(), swinging ? ", OSCILLATING" : "",
                    tune.contains("error") ? (", tune failed: " + tune["error"].toString().toStdString()).c_str() : "");
        // Flushing after each plant shows progress even when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    // With 50 plants, 45 are enough for 0.9; with the 5 of a quick run all must reach it, since 4
    // give only 0.8.
    const double share = double(reached) / plants;
    std::printf(" summary:\n");
    report.Line("plants reaching the standard target", share * 100, "%", ">= 90 %", share >= kGoalReachedShare);
    report.Line("plants left oscillating", oscillating, "", "0", oscillating == 0);
    std::printf("  %-44s %10.2f\n", "mean steps per tuning", double(totalSteps) / plants);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--check") == 0) check = true;
        else {
            std::fprintf(stderr, "usage: tuning_bench [--quick] [--check]\n");
            return 2;
        }
    }
    // The process id in the name keeps runs at the same time from sharing a truth file.
    const fs::path dir = fs::temp_directory_path() / ("veltro9_tuning_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Report report;
    CaptureAndTruth(dir, report);
    RandomPlants(dir, quick ? kPlants / 10 : kPlants, report);
    fs::remove_all(dir);
    // Missed goals change the exit code only with --check; without it they are just printed.
    return check && !report.allMet ? 1 : 0;
}
