/*
 * Looks ahead for "; none" without consuming anything on a mismatch.
 */
#include "mime/authenticationnoresult.h"

#include "mime/whitespace.h"

#include <cstring>

namespace Norvander::Mime
{

AuthenticationNoResult::AuthenticationNoResult(const char *data, size_t size)
{
    size_t position = Whitespace(data, size, true).size;
    if (position >= size || data[position] != ';') return;
    ++position;
    position += Whitespace(data + position, size - position, true).size;
    // The length test keeps memcmp inside the buffer; for "; none" position is 2 here and size
    // becomes 6.
    if (size - position < 4 || memcmp(data + position, "none", 4) != 0) return;
    found = true;
    this->size = position + 4;
}

} // namespace Norvander::Mime
