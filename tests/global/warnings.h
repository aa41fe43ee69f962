#pragma once
// The warnings written to the application log while it lives. Written on the log's
// thread and read by the test after a flush.
#include "foundation/logging/listener.h"
#include "global/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace GlobalTest
{

class Warnings : public Norvander::Logging::Listener
{
public:
    Warnings() : Listener(Global::log)
    {
        // warnings an earlier test queued are not this test's
        Global::log.flush();
        add();
    }
    ~Warnings() override { remove(); }

    void write(const Norvander::Logging::priority &level, const std::string &text) override
    {
        std::lock_guard lock(_mutex);
        if (level == Norvander::Logging::warning) _lines.push_back(text);
    }

    std::vector<std::string> lines()
    {
        Global::log.flush();
        std::lock_guard lock(_mutex);
        return _lines;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace GlobalTest
