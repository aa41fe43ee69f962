/*
 * Turns an index counted from the end into a line: with a size of 5, index 0 reads lines[4].
 */
#include "mime/reverseheaderiterator.h"

#include "mime/header.h"

namespace Norvander::Mime
{

const Line &ReverseHeaderIterator::line() const
{
    return header->lines[header->size() - 1 - index];
}

} // namespace Norvander::Mime
