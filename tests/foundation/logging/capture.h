#pragma once
#include "foundation/logging/listener.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A destination that keeps what it is given. Written on the log's thread; read
// by the test after a flush, which orders the two, or through `texts()`, which
// may also be polled while the log still writes.
struct Capture : Norvander::Logging::Listener
{
    using priority = Norvander::Logging::priority;

    explicit Capture(Norvander::Logging::Log &log, Norvander::Logging::Preprocessor *preprocessor = nullptr)
        : Listener(log, preprocessor)
    {
        add();
    }
    ~Capture() override { remove(); }

    void write(const priority &level, const std::string &text) override
    {
        {
            std::lock_guard lock(_mutex);
            lines.emplace_back(level, text);
        }
        if (onWrite) onWrite(text);
    }

    std::vector<std::string> texts() const
    {
        std::lock_guard lock(_mutex);
        std::vector<std::string> result;
        for (const auto &line : lines)
            result.push_back(line.second);
        return result;
    }

    std::vector<std::pair<priority, std::string>> lines;
    std::function<void(const std::string &)> onWrite;

private:
    mutable std::mutex _mutex;
};
