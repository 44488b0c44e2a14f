#pragma once
// veltro9-cli's results held to the schema README documents, by python3-jsonschema (the
// validator a script that reads our output would use), not by a check of our own.

#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <vector>

namespace veltro9::cli::test {

class JsonSchema {
public:
    explicit JsonSchema(const std::string& path);
    // What in the value breaks the schema ("/drivers/0/device_id: '9' is not of type ..."); empty
    // when it holds. `definition` picks a schema of $defs instead of the root.
    std::vector<std::string> Check(const QJsonValue& value, const std::string& definition = "") const;

private:
    std::string path_;
};

}  // namespace veltro9::cli::test
