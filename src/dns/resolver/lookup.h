#pragma once
#include "dns/resolver/bits.h"
#include "dns/resolver/config.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/query.h"

#include <memory>

namespace DNS
{

class Core;

/// A lookup that the core queues and owns until a scan drops it after it finished.
class Lookup : public Operation
{
public:
    /// Throws when the query cannot be built.
    Lookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const char *name, int type,
           const Bits &bits)
        : Operation(handler), _core(core), _config(config), _query(0, name, type, bits)
    {
    }

    const Query &query() const override { return _query; }
    const std::shared_ptr<Config> &config() const { return _config; }

    /// Not yet started, so not counted in flight.
    virtual bool scheduled() const = 0;
    /// The handler was detached: the lookup reported or was cancelled.
    virtual bool finished() const = 0;
    /// It sends nothing more and only waits for its deadline.
    virtual bool exhausted() const = 0;
    /// Seconds until it wants to run again (0 = now).
    virtual double delay(double now) const = 0;
    /// One step; true when it reported to its handler (which may have destroyed the core).
    virtual bool execute(double now) = 0;

protected:
    Core *_core;
    std::shared_ptr<Config> _config;
    Query _query;
};

} // namespace DNS
