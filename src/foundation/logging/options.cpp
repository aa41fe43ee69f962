/*
 * Splits a destination list at commas and sorts the trimmed items into flags and file names.
 */
#include "foundation/logging/options.h"

#include <cctype>
#include <sstream>

namespace Norvander::Logging
{

Options::Options(const std::string &destinations)
{
    std::istringstream stream(destinations);
    std::string item;
    // "a,,b" gives an empty middle item, but a trailing comma adds none.
    while (std::getline(stream, item, ','))
    {
        size_t first = 0, last = item.size();
        // isspace is undefined for negative char values, hence the cast.
        while (first < last && std::isspace(static_cast<unsigned char>(item[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(item[last - 1])))
            --last;
        item = item.substr(first, last - first);
        if (item == "stdout")
            _stdout = true;
        else if (item == "stderr")
            _stderr = true;
        else if (item == "syslog")
            _syslog = true;
        else
            _files.push_back(item);
    }
}

} // namespace Norvander::Logging
