#pragma once
#include <cstddef>
#include <stdexcept>

namespace Norvander::Mime
{

/**
 * The header fields and parts that one parse builds, counted over the whole tree, with a maximum of each: a field or
 * a part costs the tree many times the bytes of its text, so that a parse of text from outside stops before a message
 * of tiny fields or parts can hold many times its size. Used by the thread that parses, for that one parse.
 */
class Census
{
public:
    /// Why a parse stopped: the text names the count that passed its maximum.
    class Exceeded : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    Census(size_t maximumFields, size_t maximumParts) : _maximumFields(maximumFields), _maximumParts(maximumParts) {}

    /// Counts one more field; throws Exceeded "Too many header fields" past the maximum.
    void field()
    {
        if (++_fields > _maximumFields) throw Exceeded("Too many header fields");
    }
    /// Counts one more part; throws Exceeded "Too many MIME parts" past the maximum.
    void part()
    {
        if (++_parts > _maximumParts) throw Exceeded("Too many MIME parts");
    }

    size_t fields() const { return _fields; }
    size_t parts() const { return _parts; }

private:
    size_t _maximumFields;
    size_t _maximumParts;
    size_t _fields = 0;
    size_t _parts = 0;
};

} // namespace Norvander::Mime
