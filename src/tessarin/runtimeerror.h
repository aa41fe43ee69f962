#pragma once
#include <stdexcept>
#include <string>

namespace Tessarin
{

/// A rendering that failed.
class RunTimeError : public std::runtime_error
{
public:
    explicit RunTimeError(const std::string &message) : std::runtime_error("RunTimeError: " + message) {}
};

} // namespace Tessarin
