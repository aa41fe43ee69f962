/*
 * Turns an MX answer into a sorted list of ranked servers and compares such lists.
 */
#include "identifier/normalizedmxs.h"
#include "dns/mxrecords.h"

#include <algorithm>

namespace Identifier
{

NormalizedMxs::NormalizedMxs(const Norvander::Dns::MxRecords &records) : _records(!records.empty())
{
    uint32_t rank = 0;
    // Preferences 10, 10, 20, 50 become ranks 0, 0, 1, 2; this relies on equal preferences being
    // neighbours.
    for (size_t index = 0; index < records.size(); ++index)
    {
        // a skipped record still takes its tier, so the ranks of the others stay those of the answer
        if (index > 0 && records[index].preference() != records[index - 1].preference()) ++rank;
        try
        {
            _servers.emplace_back(Norvander::Dns::Hostname(records[index].hostname(), false), rank);
        }
        catch (const std::exception &)
        {
        }
    }
    // Servers of one tier may arrive in any order, and the comparisons go position by position.
    std::sort(_servers.begin(), _servers.end());
}

bool NormalizedMxs::operator==(const NormalizedMxs &other) const
{
    return _servers == other._servers;
}

bool NormalizedMxs::operator<(const NormalizedMxs &other) const
{
    if (_servers.size() != other._servers.size()) return _servers.size() < other._servers.size();
    for (size_t index = 0; index < _servers.size(); ++index)
    {
        if (_servers[index] == other._servers[index]) continue;
        // The first differing server decides; the sizes are equal here, so both indexes are valid.
        return _servers[index] < other._servers[index];
    }
    return false;
}

} // namespace Identifier
