#pragma once
// The application log's lines, as they reach a destination, for the settings tests.
#include "foundation/logging/listener.h"
#include "global/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace DatabaseTest
{

class Lines : public Norvander::Logging::Listener
{
public:
    Lines() : Listener(Global::log)
    {
        // lines an earlier test queued are not this test's
        Global::log.flush();
        add();
    }
    ~Lines() override { remove(); }

    void write(const Norvander::Logging::priority &level, const std::string &text) override
    {
        std::lock_guard lock(_mutex);
        _lines.push_back({level, text});
    }

    /// The lines that start with `prefix`, once everything logged so far is written.
    std::vector<std::string> starting(const std::string &prefix, Norvander::Logging::priority level)
    {
        Global::log.flush();
        std::lock_guard lock(_mutex);
        std::vector<std::string> result;
        for (const auto &line : _lines)
            if (line.text.rfind(prefix, 0) == 0 && line.level == level) result.push_back(line.text);
        return result;
    }

    /// Forgets the lines so far.
    void clear()
    {
        Global::log.flush();
        std::lock_guard lock(_mutex);
        _lines.clear();
    }

    /// Every line, whatever its priority.
    std::vector<std::string> all()
    {
        Global::log.flush();
        std::lock_guard lock(_mutex);
        std::vector<std::string> result;
        for (const auto &line : _lines)
            result.push_back(line.text);
        return result;
    }

private:
    struct Line
    {
        Norvander::Logging::priority level;
        std::string text;
    };
    std::mutex _mutex;
    std::vector<Line> _lines;
};

} // namespace DatabaseTest
