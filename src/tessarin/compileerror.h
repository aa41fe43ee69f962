#pragma once
#include <stdexcept>
#include <string>

namespace Tessarin
{

/// A template that does not compile; the line is -1 when it is not known.
class CompileError : public std::runtime_error
{
public:
    explicit CompileError(const std::string &message) : std::runtime_error("Compile error: " + message) {}
    CompileError(const std::string &message, int line)
        : std::runtime_error("Compile error at line " + std::to_string(line) + ": " + message), _line(line)
    {
    }

    int line() const { return _line; }

private:
    int _line = -1;
};

} // namespace Tessarin
