/*
 * Checks a JSON value against a schema loaded from disk and returns the breaches as text, each
 * with the path where it was found. The public Check picks the starting schema and hands it to the
 * private one, which calls itself for subschemas, members and items and appends to one shared
 * list. Every $ref is looked up in the root kept since construction, so a check may start at a
 * definition and still reach the others.
 */
#include "json_schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace veltro9::cli::test {
namespace {

bool HasType(const QJsonValue& value, const QString& type) {
    if (type == "object") return value.isObject();
    if (type == "array") return value.isArray();
    if (type == "string") return value.isString();
    if (type == "boolean") return value.isBool();
    if (type == "null") return value.isNull();
    if (type == "number") return value.isDouble();
    // JSON numbers are held as doubles here, so a whole value counts as an integer however it was
    // written: 3.0 passes, 3.5 becomes 3 and differs.
    if (type == "integer") return value.isDouble() && value.toDouble() == double(qint64(value.toDouble()));
    return false;
}

// A type is one name or a list of names; with ["integer", "null"] either match is enough.
bool MatchesType(const QJsonValue& value, const QJsonValue& type) {
    if (type.isString()) return HasType(value, type.toString());
    for (const QJsonValue& each : type.toArray())
        if (HasType(value, each.toString())) return true;
    return false;
}

std::string Text(const QJsonValue& value) {
    if (value.isString()) return value.toString().toStdString();
    // A JSON document holds only an array or an object, so the value is wrapped first: 5 is shown
    // as [5].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

JsonSchema::JsonSchema(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly)) root_ = QJsonDocument::fromJson(file.readAll()).object();
}

std::vector<std::string> JsonSchema::Check(const QJsonValue& value, const std::string& definition) const {
    std::vector<std::string> problems;
    // An unopened or unparsable file leaves the root empty. Without this stop such a schema has no
    // keywords, and every value would pass.
    if (root_.isEmpty()) return {"the schema could not be read"};
    const QJsonObject schema =
        definition.empty() ? root_ : root_["$defs"].toObject()[QString::fromStdString(definition)].toObject();
    Check(value, schema, "", problems);
    return problems;
}

QJsonObject JsonSchema::Resolve(const QJsonObject& schema) const {
    const QString ref = schema["$ref"].toString();
    const QString prefix = QStringLiteral("#/$defs/");
    // Cuts the prefix off, so "#/$defs/driver" looks up "driver" in the root's definitions.
    return ref.startsWith(prefix) ? root_["$defs"].toObject()[ref.mid(prefix.size())].toObject() : QJsonObject{};
}

void JsonSchema::Check(const QJsonValue& value, const QJsonObject& schema, const std::string& where,
                       std::vector<std::string>& problems) const {
    // Tries a schema with a list of its own, so a failed alternative in anyOf, not or if is not
    // reported as a problem of the value.
    const auto holds = [&](const QJsonObject& other) {
        std::vector<std::string> found;
        Check(value, other, where, found);
        return found.empty();
    };
    // The root's path stays empty for the recursion, since "/" would turn "/drivers" into
    // "//drivers".
    const std::string at = where.empty() ? "/" : where;
    if (schema.contains("$ref")) Check(value, Resolve(schema), where, problems);
    if (schema.contains("type") && !MatchesType(value, schema["type"]))
        problems.push_back(at + ": " + Text(value) + " is not " + Text(schema["type"]));
    if (schema.contains("const") && value != schema["const"])
        problems.push_back(at + ": " + Text(value) + " is not " + Text(schema["const"]));
    if (schema.contains("enum") && !schema["enum"].toArray().contains(value))
        problems.push_back(at + ": " + Text(value) + " is none of " + Text(schema["enum"]));
    // An absent keyword reads as an empty array, so the loop needs no contains test.
    for (const QJsonValue& each : schema["allOf"].toArray()) Check(value, each.toObject(), where, problems);
    if (schema.contains("anyOf")) {
        bool any = false;
        for (const QJsonValue& each : schema["anyOf"].toArray()) any = any || holds(each.toObject());
        if (!any) problems.push_back(at + ": matches none of anyOf");
    }
    if (schema.contains("not") && holds(schema["not"].toObject())) problems.push_back(at + ": matches 'not'");
    if (schema.contains("if")) {
        // The outcome of "if" only selects the branch and is no problem in itself.
        const char* branch = holds(schema["if"].toObject()) ? "then" : "else";
        if (schema.contains(branch)) Check(value, schema[branch].toObject(), where, problems);
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (const QJsonValue& key : schema["required"].toArray())
            if (!object.contains(key.toString())) problems.push_back(at + ": lacks " + Text(key));
        const QJsonObject properties = schema["properties"].toObject();
        // Walks the value's members, so an absent optional property is not reported; a member
        // listed in properties is not held to additionalProperties as well.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string inner = where + "/" + it.key().toStdString();
            if (properties.contains(it.key()))
                Check(it.value(), properties[it.key()].toObject(), inner, problems);
            else if (schema["additionalProperties"].isObject())
                Check(it.value(), schema["additionalProperties"].toObject(), inner, problems);
        }
    }
    if (value.isArray() && schema.contains("items")) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            Check(array[i], schema["items"].toObject(), where + "/" + std::to_string(i), problems);
    }
}

}  // namespace veltro9::cli::test
