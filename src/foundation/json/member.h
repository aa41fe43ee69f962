#pragma once
#include <string>
#include <utility>

namespace Norvander::JSON
{

/// A member name with its value, as records that list members keep them.
template <typename Type> class Member
{
public:
    Member(std::string name, Type value) : name(std::move(name)), value(std::move(value)) {}
    virtual ~Member() = default;

    std::string name;
    Type value;
};

} // namespace Norvander::JSON
