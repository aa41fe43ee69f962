/*
 * Measures the longest run of atom bytes at the start of the input.
 */
#include "mime/atom.h"

#include "mime/whitespace.h"

#include <cctype>
#include <cstring>

namespace Norvander::Mime
{

bool Atom::atext(char c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return true;
    if (byte == 0 || iscntrl(byte)) return false;
    return strchr(" \t()<>[]:;@\\,.\"", c) == nullptr;
}

Atom::Atom(const char *data, size_t size, bool cfws) : data(data)
{
    // The member size is a running offset from data, not the atom's length: " ab " with cfws ends
    // with start 1, trailing 1 and size 4, so length() is 2.
    if (cfws) this->size = start = Whitespace(data, size, true).size;
    while (this->size < size && atext(data[this->size]))
    {
        if (static_cast<unsigned char>(data[this->size]) >= 0x80) ascii = false;
        ++this->size;
    }
    if (cfws)
    {
        trailing = Whitespace(data + this->size, size - this->size, true).size;
        this->size += trailing;
    }
}

} // namespace Norvander::Mime
