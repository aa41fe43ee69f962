#pragma once
#include <string>

namespace Norvander::Sql
{

/// The outcome of a statement that returns no rows: success, or the error's text.
class Result
{
public:
    Result() = default;
    explicit Result(std::string error) : _error(std::move(error)), _failed(true) {}

    bool success() const { return !_failed; }
    explicit operator bool() const { return !_failed; }
    const std::string &error() const { return _error; }

private:
    std::string _error;
    bool _failed = false;
};

} // namespace Norvander::Sql
