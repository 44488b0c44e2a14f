// capture_rate_bench: the speed readings a second of a step's capture, `veltro9-cli step` beside
// "调试助手"'s step (the real main window offscreen, on the real serial library), one after the other
// on the same veltro9-sim pseudo-terminal at 115200 baud: once with the simulator answering at once,
// once with --wire-time (its replies paced as the line would carry them). Each simulator runs with
// --gap-check, which counts the requests that came before the line's silence was over: the rate must
// not be bought by shortening it. Prints a plain report; asserts nothing.
//
// Usage: capture_rate_bench [--quick] [--runs N] [--seconds S]   (--quick: 2 runs a case)

#include <sys/wait.h>

#include <QApplication>
#include <QByteArray>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_usage.h"
#include "sim_process.h"
#include "widgets/drop_down_combo_box.h"
#include "tuning/step_line.h"
#include "window_harness.h"
#include "windows/tuning_assistant.h"

namespace veltro9::bench {
namespace {

using sim::test::Master;
using sim::test::SimProcess;

constexpr int kBaud115200Item = 4;       // "115200" in the window's baud list
constexpr int kSimBaudRegister = 82, kSimBaud115200 = 4;  // the simulated driver's own line
constexpr int kTargetRpm = 1000;
constexpr auto kStepPatience = std::chrono::seconds(60);
constexpr double kBitsPerCharacter = 10;  // 8N1

struct Options {
    int runs = 5;
    double seconds = 2.0;
};

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// One `veltro9-cli step` from rest: its capture's rate, 0 when it gave no figures.
double CliRate(const std::string& port, double seconds) {
    std::string command = VELTRO9_CLI_BINARY;
    const std::vector<std::string> args{"step", "--to", std::to_string(kTargetRpm), "--seconds", Fixed(seconds, 1),
                                        "--yes", "-b", "115200", "--port", port, "--json"};
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object()["sample_rate_hz"].toDouble();
}

// The window's own step from rest, as the operator presses "开始阶跃"; 0 when it gave no run.
double WindowRate(WindowUnderTest& window, double seconds) {
    TuningAssistant* assistant = window.form().Tuning();
    const size_t before = assistant->Runs().size();
    assistant->findChild<QSpinBox*>(QStringLiteral("TargetBox"))->setValue(kTargetRpm);
    assistant->findChild<QDoubleSpinBox*>(QStringLiteral("SecondsBox"))->setValue(seconds);
    window.dialogs().AnswerQuestion(true);
    assistant->findChild<QPushButton*>(QStringLiteral("StepButton"))->click();
    const auto deadline = std::chrono::steady_clock::now() + kStepPatience;
    RunEventLoopFor(std::chrono::milliseconds(50));
    while (assistant->Working() && std::chrono::steady_clock::now() < deadline)
        RunEventLoopFor(std::chrono::milliseconds(20));
    RunEventLoopFor(std::chrono::milliseconds(200));  // the stop and the put-back said
    if (assistant->Runs().size() == before) {
        std::fprintf(stderr, "capture_rate_bench: the window's step gave no run: %s\n",
                     assistant->StatusText().toStdString().c_str());
        return 0.0;
    }
    return assistant->Runs().back().figures.sampleRateHz;
}

std::string Spread(std::vector<double> rates) {
    rates.erase(std::remove(rates.begin(), rates.end(), 0.0), rates.end());
    if (rates.empty()) return "no run gave figures";
    std::sort(rates.begin(), rates.end());
    return "median " + Fixed(rates[rates.size() / 2], 1) + "  (" + Fixed(rates.front(), 1) + "–" + Fixed(rates.back(), 1) +
           ", " + std::to_string(rates.size()) + " runs)";
}

// The requests --gap-check found too soon, from the simulator's last words.
std::string TooSoon(const std::string& said) {
    const size_t at = said.rfind(" requests came too soon");
    if (at == std::string::npos) return "not said";
    const size_t from = said.rfind("veltro9-sim: ", at);
    return from == std::string::npos ? "not said" : said.substr(from + 13, at - from - 13);
}

void Measure(const char* name, std::vector<std::string> simArgs, const Options& options, const std::string& work) {
    simArgs.push_back("--gap-check");
    SimProcess sim(simArgs, work);
    {
        Master master(sim.Path());
        master.Write(kSimBaudRegister, kSimBaud115200);  // --wire-time paces at the driver's own line
    }
    std::vector<double> cli, window;
    {
        WindowUnderTest shown;
        shown.form().findChild<DropDownComboBox*>("ComboBox2")->setCurrentIndex(kBaud115200Item);
        shown.form().RunHandler(&Tmainform::ComboBox2Change);
        shown.SetAutoUpdate(false);
        for (int run = 0; run < options.runs; ++run) {
            // The CLI and the window take turns on the port: only one of them holds it at a time.
            cli.push_back(CliRate(sim.Path(), options.seconds));
            if (const std::string said = shown.OpenPort(sim.Path()); !said.empty()) {
                std::fprintf(stderr, "capture_rate_bench: %s\n", said.c_str());
                break;
            }
            if (!shown.form().Tuning()) shown.form().findChild<QAction*>("TuningAssistant1")->trigger();
            window.push_back(WindowRate(shown, options.seconds));
            shown.form().findChild<QPushButton*>("Button5")->click();  // closes the port
            RunEventLoopFor(std::chrono::milliseconds(100));
        }
    }
    sim.Stop();
    std::printf("%s:\n", name);
    std::printf("  veltro9-cli step   %s readings a second\n", Spread(cli).c_str());
    std::printf("  调试助手 step      %s readings a second\n", Spread(window).c_str());
    std::printf("  requests too soon (--gap-check, both together): %s\n", TooSoon(sim.Stderr()).c_str());
}

}  // namespace
}  // namespace veltro9::bench

int main(int argc, char* argv[]) {
    using namespace veltro9::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") options.runs = 2;
        else if (arg == "--runs" && i + 1 < argc) options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc) options.seconds = std::max(0.5, std::atof(argv[++i]));
        else {
            std::fprintf(stderr, "usage: capture_rate_bench [--quick] [--runs N] [--seconds S]\n");
            return 2;
        }
    }
    QTemporaryDir work;
    // The change journals of the steps go to a folder of this run alone.
    qputenv("XDG_STATE_HOME", (work.path() + "/state").toLocal8Bit());
    const double line = veltro9::tuning::LineReadingsPerSecond(115200, int(kBitsPerCharacter));
    std::printf("\n== A step's capture rate: veltro9-cli step beside 调试助手, the same simulator, 115200 8N1 ==\n");
    std::printf("method: per case one veltro9-sim --gap-check (R82 = 4); %d times in turn a step from rest to %d RPM\n"
                "of %.1f s by veltro9-cli step --json (its sample_rate_hz) and by the window's \"开始阶跃\" (the rate of\n"
                "its run), the window's port closed while the CLI runs. A reading is 8 + 11 bytes; the line's own\n"
                "ceiling with both frames' 3.5-character silences is %.0f a second; with the fixed 1.75 ms silence\n"
                "above 19200 baud after each reply and the driver's own 3.5 characters before it, a --wire-time\n"
                "cycle is at least %.2f ms (%.0f a second).\n",
                options.runs, kTargetRpm, options.seconds, line,
                (19 * kBitsPerCharacter / 115200 + 3.5 * kBitsPerCharacter / 115200) * 1000 + 1.75,
                1000 / ((19 * kBitsPerCharacter / 115200 + 3.5 * kBitsPerCharacter / 115200) * 1000 + 1.75));
    Measure("the pseudo-terminal alone (replies at once)", {}, options, work.path().toStdString());
    Measure("--wire-time (replies at the line's pace)", {"--wire-time"}, options, work.path().toStdString());
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
