#pragma once
#include <stdexcept>
#include <string>

namespace AMQP
{

/// Base of the library's own exceptions.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string &what) : std::runtime_error(what) {}
};

} // namespace AMQP
