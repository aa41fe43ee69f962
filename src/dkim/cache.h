#pragma once
#include "dns/hostname.h"

#include <map>
#include <set>

namespace Norvander::Mail
{
class Message;
}

namespace DKIM
{

class Key;
class Settings;

/**
 * One worker's memory of which keys sign which From domain under its current
 * settings, so that patterns are matched once per domain and snapshot; a domain
 * without keys is remembered too. Used on the worker's thread only.
 */
class Cache
{
public:
    Cache() = default;
    Cache(const Cache &) = delete;
    virtual ~Cache() = default;

    /// Binds the cache to new settings (the holder keeps them alive) and forgets every domain.
    Cache &operator=(const Settings *settings);

    /// Attaches the always keys and those of the From domain; true when any key applies.
    bool applyto(Norvander::Mail::Message *message, const char *authservid);

private:
    const Settings *_settings = nullptr;
    std::multimap<Norvander::Dns::Hostname, const Key *> _matches;
    std::set<Norvander::Dns::Hostname> _nomatches;
};

} // namespace DKIM
