#include "mime/headeriterator.h"

#include "mime/header.h"

namespace Norvander::Mime
{

bool HeaderIterator::valid() const
{
    return index < header->size();
}

const Line &HeaderIterator::operator*() const
{
    return header->lines[index];
}

const Key &HeaderIterator::key() const
{
    return header->lines[index].key;
}

const Value &HeaderIterator::value() const
{
    return header->lines[index].value;
}

HeaderIterator &HeaderIterator::operator++()
{
    ++index;
    if (!name.empty())
        while (valid() && !(key() == IString(name)))
            ++index;
    return *this;
}

HeaderIterator HeaderIterator::operator++(int)
{
    HeaderIterator before = *this;
    if (valid()) ++*this;
    return before;
}

bool HeaderIterator::operator==(const HeaderIterator &other) const
{
    return header == other.header && (index == other.index || (!valid() && !other.valid()));
}

uint64_t HeaderIterator::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return (**this).encode(capabilities, result, persistent);
}

} // namespace Norvander::Mime
