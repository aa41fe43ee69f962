#pragma once
#include "dns/resolver/lookup.h"

namespace DNS
{

class Ip;

/// A lookup answered from the hosts file at the next expiry.
class LocalLookup : public Lookup
{
public:
    LocalLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const char *name, int type);
    /// The reverse (PTR) lookup of an address.
    LocalLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const Ip &ip);

    void cancel() override;
    bool scheduled() const override { return false; }
    bool finished() const override { return _handler == nullptr; }
    bool exhausted() const override { return true; }
    double delay(double) const override { return 0; }
    bool execute(double now) override;
};

} // namespace DNS
