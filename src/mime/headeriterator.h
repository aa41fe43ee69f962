#pragma once
#include "mime/headerposition.h"

namespace Norvander::Mime
{

/// A forward position in a header, optionally visiting only lines of one name (a view the caller keeps alive).
class HeaderIterator : public HeaderPosition<HeaderIterator>
{
public:
    HeaderIterator(const Header *header, uint64_t index, const String &name = String())
        : HeaderPosition(header, index, name)
    {
    }

    const Line &line() const;
};

} // namespace Norvander::Mime
