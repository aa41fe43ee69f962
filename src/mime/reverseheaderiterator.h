#pragma once
#include "mime/headerposition.h"

namespace Norvander::Mime
{

/// Like HeaderIterator, counted from the last line (index 0) towards the first.
class ReverseHeaderIterator : public HeaderPosition<ReverseHeaderIterator>
{
public:
    ReverseHeaderIterator(const Header *header, uint64_t index, const String &name = String())
        : HeaderPosition(header, index, name)
    {
    }

    const Line &line() const;
};

} // namespace Norvander::Mime
