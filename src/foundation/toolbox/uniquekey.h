#pragma once
#include <string>

namespace Norvander::Toolbox
{

/**
 * A key that no other process or run makes again: a UUID text (36 characters)
 * when libuuid is there, else 32 lower-case hexadecimal digits from the kernel's
 * random source. Either form is fit to serve as a session secret.
 */
class UniqueKey
{
public:
    UniqueKey();
    virtual ~UniqueKey() = default;

    /// The form made without libuuid.
    static std::string random();

    const std::string &value() const { return _value; }
    operator const std::string &() const { return _value; }

private:
    std::string _value;
};

} // namespace Norvander::Toolbox
