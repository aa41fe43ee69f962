#include "local/pauses.h"

#include "config/identifier.h"
#include "local/deliveryqueries.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <strings.h>

namespace Local
{

namespace
{

bool everywhere(const Pause &pause)
{
    return pause.source().empty() && !pause.target().hasDomain() && !pause.target().hasAddress() && pause.tag().empty();
}

bool towards(const Pause &pause, const Norvander::Dns::Hostname &domain)
{
    if (!pause.source().empty() || !pause.target().hasDomain()) return false;
    const char *name = domain.ascii();
    return strcasecmp(pause.target().hostname.ascii(), name == nullptr ? "" : name) == 0;
}

} // namespace

// Out of line: a binary that also links a placeholder record of this name fails to link.
Pauses::~Pauses() = default;

Pauses::Pauses(Norvander::Sql::Connection &connection, const Config::Identifier &identifier, long now)
{
    Norvander::Sql::Statement statement(&connection, Database::q_select_paused);
    // 64 bits: a 32-bit fill refuses every time from 2038 on, and then no pause would load.
    statement << identifier.value() << Norvander::Sql::BigInteger(now);
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        _hash.add(row);
        try
        {
            int server = row["server"];
            if (server != 0)
                _serverPauses.emplace_back(row);
            else
                _clusterPauses.emplace_back(row);
        }
        catch (const std::exception &)
        {
            // a pause naming no valid source or target is left out, but still counts in the hash
        }
    }
}

Paused Pauses::everything() const
{
    for (const auto &pause : _serverPauses)
        if (everywhere(pause)) return Paused(static_cast<int64_t>(pause.id()), {}, false);
    for (const auto &pause : _clusterPauses)
        if (everywhere(pause)) return Paused(static_cast<int64_t>(pause.id()), {}, true);
    return {};
}

void Pauses::traverseToTags(const Norvander::Dns::Hostname &domain, Extractor *extractor) const
{
    for (const auto &pause : _serverPauses)
        if (towards(pause, domain))
            extractor->process(pause.tag(), Paused(static_cast<int64_t>(pause.id()), pause.target().hostname, false));
    for (const auto &pause : _clusterPauses)
        if (towards(pause, domain))
            extractor->process(pause.tag(), Paused(static_cast<int64_t>(pause.id()), pause.target().hostname, true));
}

} // namespace Local
