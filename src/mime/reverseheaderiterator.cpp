#include "mime/reverseheaderiterator.h"

#include "mime/header.h"

namespace Norvander::Mime
{

bool ReverseHeaderIterator::valid() const
{
    return index < header->size();
}

const Line &ReverseHeaderIterator::line() const
{
    return header->lines[header->size() - 1 - index];
}

const Key &ReverseHeaderIterator::key() const
{
    return line().key;
}

const Value &ReverseHeaderIterator::value() const
{
    return line().value;
}

ReverseHeaderIterator &ReverseHeaderIterator::operator++()
{
    ++index;
    if (!name.empty())
        while (valid() && !(key() == IString(name)))
            ++index;
    return *this;
}

ReverseHeaderIterator ReverseHeaderIterator::operator++(int)
{
    ReverseHeaderIterator before = *this;
    if (valid()) ++*this;
    return before;
}

bool ReverseHeaderIterator::operator==(const ReverseHeaderIterator &other) const
{
    return header == other.header && (index == other.index || (!valid() && !other.valid()));
}

uint64_t ReverseHeaderIterator::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return line().encode(capabilities, result, persistent);
}

} // namespace Norvander::Mime
