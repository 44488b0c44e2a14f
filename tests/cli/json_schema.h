#pragma once
// A JSON Schema check for veltro9-cli's results: the keywords its schema uses (type, enum, const,
// required, properties, additionalProperties, items, $ref within the file, allOf, anyOf, not,
// if/then/else), enough to hold every --json output to the documented schema.

#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <vector>

namespace veltro9::cli::test {

class JsonSchema {
public:
    explicit JsonSchema(const std::string& path);
    // Where the value breaks the schema ("/drivers/0/device_id: not integer or null"); empty when
    // it holds. `definition` picks a schema of $defs instead of the root.
    std::vector<std::string> Check(const QJsonValue& value, const std::string& definition = "") const;

private:
    void Check(const QJsonValue& value, const QJsonObject& schema, const std::string& where,
               std::vector<std::string>& problems) const;
    QJsonObject Resolve(const QJsonObject& schema) const;

    QJsonObject root_;
};

}  // namespace veltro9::cli::test
