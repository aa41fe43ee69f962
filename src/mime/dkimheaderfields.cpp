/*
 * Reads an h= list into names and writes them back as a folded list. The reader leaves the number
 * of bytes it took in size, so the tag parser can go on behind the list. The writer counts columns
 * itself and puts in blanks as fold points, never inside a name.
 */
#include "mime/dkimheaderfields.h"

#include "foundation/filter/filter.h"
#include "mime/dkimtagvalue.h"

#include <cctype>

namespace Norvander::Mime
{

DkimHeaderFields::DkimHeaderFields(const char *data, size_t size)
{
    // Empty elements ("to::date", a leading ":") name no field; signers write them, and skipping them hashes the
    // same lines as looking up an empty name would.
    auto empties = [&](size_t position)
    {
        for (position = dkimSkip(data, size, position); position < size && data[position] == ':';)
            position = dkimSkip(data, size, position + 1);
        return position;
    };
    size_t position = empties(0);
    std::string name;
    // Outside the try, so a list without a first name throws; a later name that fails just ends
    // the list.
    position += DkimFieldname(name, data + position, size - position).size;
    names.push_back(name);
    while (true)
    {
        size_t next = dkimSkip(data, size, position);
        if (next >= size || data[next] != ':') break;
        // position passes the colons before the next name is tried, so a trailing ":" counts as
        // part of the list.
        position = next = empties(next);
        try
        {
            name.clear();
            next += DkimFieldname(name, data + next, size - next).size;
        }
        catch (const std::exception &)
        {
            break;
        }
        names.push_back(name);
        position = next;
    }
    this->size = position;
}

uint64_t DkimHeaderFields::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    uint64_t total = 0;
    // Starts at 2 for the "h=" that the signature writes before this list.
    size_t column = 2;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string &name = names[i];
        if (i > 0)
        {
            if (column > 73)
                total += result->append(" :", 2, true), column = 1;
            else if (column == 73)
                total += result->append(": ", 2, true), column = 0;
            else
                total += result->append(":", 1, true), column += 1;
        }
        // At column 71 a name of 3 still fits (74); one of 4 gets a blank first and the count
        // restarts at 4.
        if (column + name.size() > 74)
        {
            total += result->append(" ", 1, true);
            column = name.size();
        }
        else
            column += name.size();
        total += result->append(name.data(), name.size(), persistent);
    }
    return total;
}

} // namespace Norvander::Mime
