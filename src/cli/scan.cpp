// scan: every address at every line setting asked for, one identity read each.

#include <unistd.h>

#include <cstdio>
#include <set>

#include "commands.h"
#include "driver_link.h"
#include "field_view.h"

namespace veltro9::cli {
namespace {

constexpr int kBarWidth = 30;

// One line on the terminal, redrawn in place.
void ShowProgress(const LineSetting& line, int address, size_t done, size_t total, size_t found) {
    // Multiplying before dividing keeps the integer division from rounding to zero: 45 of 90 gives
    // 30 * 45 / 90 = 15 filled cells. The caller must pass a total above zero and a done no larger
    // than it, or the count of dots would go negative.
    const int filled = int(kBarWidth * done / total);
    std::fprintf(stderr, "\r%-12s address %3d [%s%s] %3zu%%  found %zu ", DescribeLine(line).c_str(), address,
                 std::string(size_t(filled), '#').c_str(), std::string(size_t(kBarWidth - filled), '.').c_str(),
                 100 * done / total, found);
    std::fflush(stderr);
}

// Returns the first field with this name, unit included; a name that is absent gives an empty
// text, so the report line has a blank instead of failing.
std::string FieldText(const std::vector<FieldValue>& fields, const char* name) {
    for (const FieldValue& field : fields)
        if (field.name == name) return WithUnit(field);
    return "";
}

}  // namespace

// Each address is asked once per line setting until a driver answers there; bytes that are no
// good reply (two drivers answering at once, or noise) are reported beside the drivers found, and
// so is a good reply that more bytes follow (two drivers at one address, one slower). A stop
// signal or a lost port ends the scan with what it found so far.
Result Scan(const Options& options, Trace* trace) {
    Options first = options;
    first.line = {options.scanBauds.front(), options.scanLineModes.front()};
    first.address = options.scanFirst;
    const auto link = OpenLink(first, trace);
    const bool progress = !options.json && ::isatty(STDERR_FILENO);
    const size_t addresses = size_t(options.scanLast - options.scanFirst + 1);
    const size_t total = options.scanBauds.size() * options.scanLineModes.size() * addresses;
    size_t done = 0;

    Result result;
    QJsonArray found;
    QJsonArray garbled;
    std::set<int> answered;
    std::set<int> reportedBroken;
    std::string stopped;
    try {
        for (const int32_t lineMode : options.scanLineModes) {
            for (const int32_t baud : options.scanBauds) {
                const LineSetting line{baud, lineMode};
                link->ChangeLine(line);
                // A slow driver is given its turn-round; a silent address costs its first byte's wait
                // and, before the next address, the quiet in which a late reply would come.
                link->ChangeAllowance(ScanTurnaroundMs(line));
                link->ChangeLateReplyAllowance(ScanAllowanceMs(line));
                if (options.timeoutMs == 0) link->ChangeFirstByteTimeout(ScanFirstByteMs(line));
                for (int address = options.scanFirst; address <= options.scanLast && stopped.empty(); ++address) {
                    if (const int signal = TakeStopSignal()) {
                        stopped = std::string("scan interrupted by ") + StopSignalName(signal);
                        result.status = ExitStatus(128 + signal);
                        break;
                    }
                    if (progress) ShowProgress(line, address, done, total, size_t(found.size()));
                    ++done;
                    if (answered.count(address)) continue;
                    link->ChangeAddress(uint8_t(address));
                    std::string broken;
                    const bool good =
                        link->Probe(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count, &broken, options.retries + 1);
                    if (good) broken = link->WhatFollowed(ScanAllowanceMs(line));
                    if (!good || !broken.empty()) {
                        if (broken.empty() || !reportedBroken.insert(address).second) continue;
                        if (progress) std::fputs("\r\033[K", stderr);
                        result.text += DescribeLine(line) + "  address " + std::to_string(address) + "  broken reply (" +
                                       broken + "): two drivers answering at this address, or noise on the line\n";
                        garbled.append(QJsonObject{{"address", address}, {"baud", baud},
                                                   {"line", Json(DescribeLine(line))}, {"reply", Json(broken)}});
                        continue;
                    }
                    answered.insert(address);
                    const std::vector<FieldValue> fields = DescribeBlock(link->Image(), blocks::kDeviceInfo);
                    const std::string id = FieldText(fields, "device_id");
                    const std::string firmware = FieldText(fields, "firmware_version");
                    const std::string current = FieldText(fields, "max_current");
                    if (progress) std::fputs("\r\033[K", stderr);
                    result.text += DescribeLine(line) + "  address " + std::to_string(address) + "  device id " + id +
                                   "  firmware " + firmware + "  max current " + current + "\n";
                    QJsonObject driver = DriverJson(*link);
                    driver["max_current"] = Json(current);
                    found.append(driver);
                }
            }
        }
    } catch (const Failure& failure) {
        // A port lost under the scan ends it, with what was found before.
        if (failure.Status() != ExitStatus::PortError) throw;
        stopped = failure.what();
        result.status = failure.Status();
    }
    if (progress) std::fputs("\r\033[K", stderr);
    result.json["found"] = found;
    result.json["broken"] = garbled;
    result.json["port"] = Json(options.port);
    if (!stopped.empty()) {
        result.json["error"] = Json(stopped);
        result.text = stopped + "; found so far:\n" + result.text;
    } else if (found.isEmpty()) {
        // Broken bytes are no driver found: a script must not take them for one.
        result.status = ExitStatus::NoAnswer;
        result.json["error"] = Json("no driver answered on port " + options.port);
        result.text += "no driver answered on port " + options.port + "\n";
    }
    result.text += CountOf(size_t(found.size()), "driver") + " found\n";
    return result;
}

}  // namespace veltro9::cli
