#include "local/pause.h"

#include "local/deliverystate.h"
#include "sql/row.h"

namespace Local
{

Pause::Pause(const Norvander::Sql::Row &row)
    : _id(static_cast<unsigned long>(row["id"])), _source(row["localip"].str()), _target(row["target"].str()),
      _tag(row["tag"].str()), _expire(static_cast<long>(row["expire"]))
{
}

void Pause::activate(DeliveryState *state) const
{
    // An address target comes first: such a pause never names a domain.
    if (_target.hasAddress())
    {
        if (_source.hasAddress())
            state->mtaIp(_source.ip, _target.ip);
        else if (_source.hasPool())
            state->poolIp(_source.pool, _target.ip);
        else
            state->ip(_target.ip);
    }
    else if (_target.hasDomain())
    {
        if (_source.hasAddress())
            state->enforce(_source.ip, _target.hostname);
        else if (_source.hasPool())
            state->enforce(_source.pool, _target.hostname);
        else
            state->domain(_target.hostname);
    }
}

} // namespace Local
