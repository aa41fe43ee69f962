#pragma once
// Writers over a configuration in a private directory, and what they leave behind.
#include "config/file.h"
#include "config/helpers.h"
#include "ferrolyn/input.h"
#include "ferrolyn/record.h"
#include "foundation/logging/capture.h"
#include "global/log.h"
#include "log/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace LogTest
{

/// Polls until the condition holds or ten seconds have passed; the condition's last answer.
inline bool eventually(const std::function<bool()> &condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::vector<std::string> lines(const std::string &path)
{
    std::vector<std::string> result;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

/// The records of a closed record file.
inline std::vector<Ferrolyn::Record> records(const std::string &path)
{
    std::vector<Ferrolyn::Record> result;
    Ferrolyn::Input input(path);
    for (;;)
    {
        try
        {
            result.emplace_back(input);
        }
        catch (const Ferrolyn::Eof &)
        {
            return result;
        }
    }
}

inline std::vector<std::string> texts(const Ferrolyn::Record &record)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < record.count(); ++i)
        result.emplace_back(record.scalar(i).data() ? record.scalar(i).data() : "<not a string>");
    return result;
}

/// A configuration of all logs in a private directory, the registry, and the application log's messages.
class Setup
{
public:
    explicit Setup(const std::vector<std::string> &extra = {}) : config(build(extra)) {}

    std::string path(const std::string &name) const { return build.dir().path(name); }

    /// The application log's texts so far.
    std::vector<std::string> messages()
    {
        Global::log.flush();
        return capture.texts();
    }
    bool logged(const std::string &text)
    {
        for (const auto &message : messages())
            if (message == text) return true;
        return false;
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    Log::Files files;
    Capture capture{Global::log};
};

} // namespace LogTest
