#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>

namespace Norvander::Mime
{

/// Takes one expected character or throws std::runtime_error "missing " and the character.
class Require
{
public:
    Require(const char *data, size_t size, char c)
    {
        if (size == 0 || data[0] != c) throw std::runtime_error(std::string("missing ") + c);
    }
    virtual ~Require() = default;

    static constexpr size_t size = 1;
};

} // namespace Norvander::Mime
