/*
 * Starts a simulated plant, drives it through CLI runs and cuts single steps out of its truth
 * file. PlantProcess comes first: its constructor raises the line speed that Link's arguments rely
 * on. TruthOfStep needs only the file.
 */
#include "sim_plant.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>
#include <fstream>

#include "cli_process.h"

namespace veltro9::bench {

Args With(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QJsonObject RunCli(const Args& args, int& status) {
    const cli::test::CliRun run = cli::test::RunCli(args);
    status = run.status;
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

Args Link(const sim::test::SimProcess& sim) { return {"--port", sim.Path(), "-b", "115200", "--json"}; }

namespace {

Args WithTruth(const Args& plantArgs, const std::filesystem::path& truthFile) {
    // Runs while the base class's arguments are built, so old rows are gone before the simulator
    // starts.
    std::filesystem::remove(truthFile);
    return With(plantArgs, {"--wire-time", "--truth", truthFile.string()});
}

}  // namespace

PlantProcess::PlantProcess(const Args& plantArgs, const std::filesystem::path& truthFile,
                           const std::filesystem::path& workDir)
    : SimProcess(WithTruth(plantArgs, truthFile), workDir.string()) {
    int status = 0;
    RunCli({"set", "usart_baudrate=4", "--port", Path()}, status);  // at the factory's 9600
}

std::vector<tuning::SpeedSample> TruthOfStep(const std::filesystem::path& path, double target, double seconds, int n) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the heading
    std::vector<tuning::SpeedSample> samples;
    double start = -1, previous = -1e9;
    int seen = -1;
    while (std::getline(in, line)) {
        double t, tg, sp, v;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &tg, &sp, &v) != 4) continue;
        // Only a change to the target counts: targets 0, 5, 5, 0, 5 with n = 1 start at the fifth
        // row. If that row has t = 2.001, start is 2.000 and its sample lies at 0.001.
        if (tg == target && previous != target && ++seen == n) start = t - 0.001;
        previous = tg;
        if (seen != n || start < 0) continue;
        if (tg != target || t - start > seconds) break;
        samples.push_back({t - start, v});
    }
    return samples;
}

}  // namespace veltro9::bench
