#include "commands.h"

#include <QStringList>

#include <cstdio>

#include "driver_link.h"
#include "field_view.h"
#include "port_discovery.h"

namespace veltro9::cli {
namespace {

using CommandFunction = Result (*)(const Options&, Trace*);

struct CommandEntry {
    const char* name;
    CommandFunction run;
};

const CommandEntry kCommandEntries[] = {
    {"ports", [](const Options& o, Trace*) { return Ports(o); }},
    {"scan", Scan},
    {"info", Info},
    {"monitor", Monitor},
    {"backup", Backup},
    {"restore", Restore},
    {"diff", Diff},
    {"get", Get},
    {"set", Set},
};

std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

QJsonObject FieldJson(const FieldValue& field) {
    return {{"name", Json(field.name)}, {"caption", Json(field.caption)}, {"value", Json(field.text)},
            {"unit", Json(field.unit)}};
}

// "  rate_current             额定电流: 10.00 A"
std::string FieldLine(const FieldValue& field) {
    return "  " + Padded(field.name, 26) + field.caption + ": " + WithUnit(field) + "\n";
}

}  // namespace

QString Json(const std::string& text) { return QString::fromStdString(text); }

QJsonArray JsonStrings(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts) array.append(Json(text));
    return array;
}

std::unique_ptr<DriverLink> OpenLink(const Options& options, Trace* trace) {
    DriverLink::Settings settings;
    settings.port = options.port;
    settings.line = options.line;
    settings.address = options.address;
    settings.timeoutMs = options.timeoutMs;
    settings.retries = options.retries;
    auto link = std::make_unique<DriverLink>(settings, trace);
    link->Open();
    return link;
}

Result RunCommand(const Options& options, Trace* trace) {
    for (const CommandEntry& entry : kCommandEntries)
        if (options.command == entry.name) return entry.run(options, trace);
    throw Failure(ExitStatus::Usage, "unknown command '" + options.command + "'");
}

Result Ports(const Options&) {
    Result result;
    QJsonArray ports;
    for (const QString& item : DiscoverPortItems()) {
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        const QString name = item.left(blank);
        const QString description = item.mid(blank + 1).trimmed();
        ports.append(QJsonObject{{"name", name}, {"description", description}});
        result.text += item.trimmed().toStdString() + "\n";
    }
    if (ports.isEmpty()) result.text = "no serial ports\n";
    result.json["ports"] = ports;
    return result;
}

Result Info(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    link->Read(blocks::kDeviceInfo.start, blocks::kDeviceInfo.count);
    link->Read(blocks::kLiveStatus.start, blocks::kLiveStatus.count);
    Result result;
    result.text = "设备信息 (" + link->Where() + ")\n";
    QJsonArray device;
    for (const FieldValue& field : DescribeBlock(link->Image(), blocks::kDeviceInfo)) {
        result.text += FieldLine(field);
        device.append(FieldJson(field));
    }
    result.text += "实时信息\n";
    QJsonArray live;
    for (const FieldValue& field : DescribeBlock(link->Image(), blocks::kLiveStatus)) {
        result.text += FieldLine(field);
        live.append(FieldJson(field));
    }
    result.json["device"] = device;
    result.json["live"] = live;
    return result;
}

Result Get(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    link->Read(options.readFirst, options.readCount);
    Result result;
    QJsonArray registers;
    for (uint16_t address = options.readFirst; address < options.readFirst + options.readCount; ++address) {
        const uint16_t value = link->Image().Get(address);
        FieldValue field = DescribeFieldOf(link->Image(), address);
        // Half a pair or a part of the phase text says nothing on its own.
        if (field.first < options.readFirst || field.last >= options.readFirst + options.readCount) field.text.clear();
        char raw[32];
        std::snprintf(raw, sizeof raw, "%5u 0x%04X", unsigned(value), unsigned(value));
        const RegisterRow* row = FindRegister(address);
        const std::string key = row ? row->key : "";
        result.text += "R" + Padded(std::to_string(address), 4) + Padded(key, 26) + raw +
                       (field.text.empty() ? "" : "  " + field.caption + ": " + WithUnit(field)) + "\n";
        registers.append(QJsonObject{{"register", address}, {"key", Json(key)}, {"value", value},
                                     {"field", Json(field.name)}, {"decoded", Json(field.text)},
                                     {"unit", Json(field.unit)}});
    }
    result.json["registers"] = registers;
    return result;
}

Result Set(const Options& options, Trace* trace) {
    const auto link = OpenLink(options, trace);
    Result result;
    QJsonArray written;
    for (const RegisterWrite& write : options.writes) {
        link->Image().Set(write.address, write.value);
        link->WriteSingle(write.address);
        result.text += "R" + std::to_string(write.address) + " = " + std::to_string(write.value) + " written\n";
        written.append(QJsonObject{{"register", write.address}, {"value", write.value}});
    }
    result.json["written"] = written;
    return result;
}

}  // namespace veltro9::cli
