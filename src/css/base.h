#pragma once
#include <string>
#include <string_view>

namespace Norvander::CSS
{

/// The shorthand of a padding or margin longhand: "padding" for "padding-left", "margin" for "margin-top".
class Base
{
public:
    /// Throws std::runtime_error "this is not a partial element" for a name without "-", and "not a padding or
    /// margin property" for one that does not begin with "padding-" or "margin-" (in any case).
    explicit Base(const std::string &property);

    /// The same test without an exception: the shorthand's part of `property`, or an empty view.
    static std::string_view of(std::string_view property) noexcept;

    const std::string &name() const { return _name; }

private:
    std::string _name;
};

} // namespace Norvander::CSS
