#pragma once
// Messages and results for the attempt log's tests, and how its scalars read.
#include "../email/message.h"
#include "ferrolyn/record.h"
#include "foundation/json/value.h"

#include <memory>
#include <string>
#include <vector>

namespace LogTest
{

/// A scalar as the tables write it: a text as it is, "#n" for an integer, "<null>" for a null scalar.
inline std::string describe(const Ferrolyn::Scalar &scalar)
{
    switch (scalar.type())
    {
    case Ferrolyn::Scalar::String:
        return std::string(scalar.data(), scalar.length());
    case Ferrolyn::Scalar::Int64:
        return "#" + std::to_string(scalar.int64());
    case Ferrolyn::Scalar::Null:
        return "<null>";
    default:
        return "<other>";
    }
}

inline std::vector<std::string> describe(const Ferrolyn::Record &record)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < record.count(); ++i)
        result.push_back(describe(record.scalar(i)));
    return result;
}

/// Outgoing messages of one configuration; the recorder outlives them.
class Messages
{
public:
    explicit Messages(const Config::File &config) : _config(config) {}

    std::shared_ptr<Email::Message> operator()(const std::string &record)
    {
        return EmailTest::message(recorder, _config, record.c_str());
    }

    EmailTest::Recorder recorder;

private:
    const Config::File &_config;
};

} // namespace LogTest
