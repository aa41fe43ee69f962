#pragma once
#include <string>

namespace Config
{

/// Told that a watched configuration file changed; called on the loop of the directory pool.
class FileHandler
{
public:
    virtual ~FileHandler() = default;

    /// The path the watch was made with. The handler may destroy the watch that calls it.
    virtual void onModified(const std::string &path) = 0;
};

} // namespace Config
