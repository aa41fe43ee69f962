#pragma once
#include <cstddef>

namespace Norvander::Mime
{

/// How a text may be written back: bare as a phrase, a parameter value or a local part, or only quoted or encoded.
class Formatting
{
public:
    Formatting(const char *data, size_t size);
    virtual ~Formatting() = default;

    /// Only printable ASCII and spaces.
    bool ascii() const { return _ascii; }
    /// Bare as a display name: words of atom bytes separated by spaces, non-ASCII allowed.
    bool phrase() const { return _phrase; }
    /// Bare as a parameter or property value.
    bool param() const { return _param; }
    /// Bare as the local part of an address.
    bool dottedatom() const { return _dottedatom; }

private:
    bool _ascii = true;
    bool _phrase = true;
    bool _param = true;
    bool _dottedatom = true;
};

} // namespace Norvander::Mime
