// veltro9-sim: a simulated VELTRO-9 driver serving Modbus RTU on a pseudo-terminal, and Modbus TCP.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "driver_bus.h"
#include "driver_model.h"
#include "serve.h"
#include "sim_options.h"
#include "state_file.h"

namespace veltro9::sim {
namespace {

// The model's exact speed every millisecond, for tests that hold a master's measurement against it.
// Flushed after each catch-up of simulated time, so a reader sees every tick up to the last request.
class TruthFile {
public:
    TruthFile(const std::string& path, DriverModel& model) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) throw std::runtime_error("cannot write the truth file " + path + ": " + std::strerror(errno));
        std::fputs("time_s,target_rpm,setpoint_rpm,speed_rpm\n", file_);
        std::fflush(file_);
        model.SetTruthSink([this](const TruthSample& s) {
            std::fprintf(file_, "%.3f,%.0f,%.3f,%.3f\n", s.seconds, s.targetRpm, s.setpointRpm, s.speedRpm);
        });
    }
    ~TruthFile() {
        if (file_) std::fclose(file_);
    }
    TruthFile(const TruthFile&) = delete;
    TruthFile& operator=(const TruthFile&) = delete;
    void Flush() {
        if (file_) std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

// Loads the stored parameters into the model; "" or why they cannot be used.
std::string LoadState(const std::string& path, DriverModel& model) {
    if (path.empty()) return "";
    std::vector<RegisterValue> values;
    std::string error = ReadStateFile(path, values);
    if (!error.empty()) return "state file " + error + " (left untouched)";
    if (values.empty()) return "";
    error = model.LoadParameters(values);
    return error.empty() ? "" : "state file " + path + ": " + error + " (left untouched)";
}

// The drivers after the first on a multi-drop line, each with its own address.
std::vector<std::unique_ptr<DriverModel>> MoreDrivers(const SimOptions& options) {
    std::vector<std::unique_ptr<DriverModel>> more;
    for (size_t i = 1; i < options.addresses.size(); ++i) {
        DriverIdentity identity = options.identity;
        identity.address = options.addresses[i];
        more.push_back(std::make_unique<DriverModel>(identity, options.environment, options.mechanics));
    }
    return more;
}

int Run(const SimOptions& options) {
    if (!options.addresses.empty() && !options.stateFile.empty()) {
        std::cerr << "veltro9-sim: --state keeps one driver's parameters; it cannot go with an address list\n";
        return 2;
    }
    DriverModel model(options.identity, options.environment, options.mechanics);
    TruthFile truth(options.truthFile, model);
    const std::vector<std::unique_ptr<DriverModel>> more = MoreDrivers(options);
    std::vector<DriverModel*> models{&model};
    for (const auto& each : more) models.push_back(each.get());
    if (const std::string error = LoadState(options.stateFile, model); !error.empty()) {
        std::cerr << "veltro9-sim: " << error << '\n';
        return 2;
    }
    DriverBus bus(options, models, [&truth] { truth.Flush(); });
    return ServeDrivers(options, bus);
}

}  // namespace
}  // namespace veltro9::sim

int main(int argc, char** argv) {
    using namespace veltro9::sim;
    SimOptions options;
    if (const std::string error = ParseOptions(argc - 1, argv + 1, options); !error.empty()) {
        std::cerr << "veltro9-sim: " << error << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << HelpText() << ServingNote();
        return 0;
    }
    if (options.version) {
        std::cout << "veltro9-sim " VELTRO9_VERSION "\n";
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::cerr << "veltro9-sim: " << error.what() << '\n';
        return 1;
    }
}
