#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/**
 * A run of atom bytes, optionally with the white space and comments around it.
 * Bytes of 0x80 and above are atom bytes (with `ascii` false), and so are "=",
 * "?", "_" and "/", so an encoded word is one atom. The atom may be empty.
 */
class Atom
{
public:
    /// With `cfws`, a bad comment around the atom throws its std::runtime_error.
    Atom(const char *data, size_t size, bool cfws);
    virtual ~Atom() = default;

    /// The atom itself, without what surrounds it.
    const char *begin() const { return data + start; }
    uint64_t length() const { return size - start - trailing; }

    const char *data;
    uint64_t size = 0;
    uint64_t start = 0;
    uint64_t trailing = 0;
    bool ascii = true;

    /// Whether the byte may stand in an atom.
    static bool atext(char c);
};

} // namespace Norvander::Mime
