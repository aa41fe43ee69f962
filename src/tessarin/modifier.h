#pragma once
#include "tessarin/variantvalue.h"

#include <exception>
#include <vector>

namespace Tessarin
{

/**
 * A named function that a template applies to a value ("{$name|upper}").
 * Modifiers are shared by every data set and rendering, so they keep no state
 * and may run on several threads at once.
 */
class Modifier
{
public:
    /// Thrown by `modify` when the input itself is the result: it goes on unchanged, of its own kind.
    class NoModification : public std::exception
    {
    public:
        const char *what() const noexcept override { return "no modification"; }
    };

    virtual ~Modifier() = default;

    /// `parameters` come in template order; a modifier reads the ones it uses and ignores the rest.
    virtual VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const = 0;
};

} // namespace Tessarin
