#include "mime/localpart.h"

#include "foundation/toolbox/utf8.h"
#include "mime/atom.h"
#include "mime/quotedstring.h"

#include <stdexcept>

namespace Norvander::Mime
{

LocalPart::LocalPart(const char *data, size_t size)
{
    if (size == 0) throw std::runtime_error("empty local part");
    while (size > this->size)
    {
        const char *rest = data + this->size;
        size_t left = size - this->size;
        if (rest[0] == '"')
        {
            QuotedString quoted(rest, left, true);
            if (quoted.value.empty()) break;
            text += quoted.value;
            this->size += quoted.size;
            eightbit = eightbit || quoted.eightbit;
        }
        else
        {
            Atom atom(rest, left, true);
            if (atom.size == 0) throw std::runtime_error("invalid local part");
            this->size += atom.size;
            // An encoded word is no part of an addr-spec (RFC 2047 section 5): "=?utf-8?q?a?=" is a mailbox of
            // its own, and reading it as another one would let any sender name that other one.
            text.append(atom.begin(), atom.length());
            eightbit = eightbit || !atom.ascii;
        }
        if (this->size < size && data[this->size] == '.')
        {
            text += '.';
            ++this->size;
            continue;
        }
        break;
    }
    if (text.empty()) throw std::runtime_error("empty local part");
    // Bytes that are no UTF-8 have no form that a peer could read back as this mailbox (RFC 6531).
    if (eightbit && !Toolbox::utf8Step(text).invalid.empty()) throw std::runtime_error("invalid local part");
}

} // namespace Norvander::Mime
