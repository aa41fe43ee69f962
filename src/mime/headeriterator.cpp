/*
 * Looks the line up by index without a check, so the iterator must be valid.
 */
#include "mime/headeriterator.h"

#include "mime/header.h"

namespace Norvander::Mime
{

const Line &HeaderIterator::line() const
{
    return header->lines[index];
}

} // namespace Norvander::Mime
