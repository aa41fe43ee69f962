/*
 * Appends each identifier token in lower case and refuses other tokens with null.
 */
#include "css/identifier.h"

#include "css/tokens.h"

namespace Norvander::CSS
{

Block *Identifier::process(int token, const char *text, size_t length)
{
    if (token != IDENT) return nullptr;
    assign(text, length);
    return this;
}

} // namespace Norvander::CSS
