/*
 * Checks a JSON value against a schema by running a Python script once per call and splitting its
 * reply into problems. An empty list means the value conforms; a checker that cannot start or
 * fails is itself reported as a problem, so a broken setup never looks like a pass.
 */
#include "json_schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

namespace veltro9::cli::test {

JsonSchema::JsonSchema(const std::string& path) : path_(path) {}

std::vector<std::string> JsonSchema::Check(const QJsonValue& value, const std::string& definition) const {
    QStringList args{QStringLiteral(VELTRO9_SCHEMA_CHECKER), QString::fromStdString(path_)};
    if (!definition.empty()) args << QString::fromStdString(definition);
    QProcess checker;
    checker.start(QStringLiteral("/usr/bin/python3"), args);
    if (!checker.waitForStarted()) return {"python3 cannot be started"};
    // A bare value is wrapped in an array by Qt; one line each way.
    const QByteArray document = value.isObject()  ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                : value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // A bare 5 was wrapped as [5] and cut back to 5 by here.
    checker.write(document + "\n");
    checker.closeWriteChannel();
    // Schema violations arrive on standard output with exit code 0; a non-zero code means the
    // check itself failed.
    if (!checker.waitForFinished(60000) || checker.exitCode() != 0)
        return {"the schema check failed: " + checker.readAllStandardError().toStdString()};
    const std::string answer = checker.readAllStandardOutput().trimmed().toStdString();
    if (answer == "ok") return {};
    std::vector<std::string> problems;
    size_t start = 0;
    // For "a | b", bar is 1, "a" is stored and start becomes 4, leaving "b" for the push after the
    // loop.
    for (size_t bar; (bar = answer.find(" | ", start)) != std::string::npos; start = bar + 3)
        problems.push_back(answer.substr(start, bar - start));
    problems.push_back(answer.substr(start));
    return problems;
}

}  // namespace veltro9::cli::test
