#pragma once
#include "database/atomicsharedpointer.h"

#include <memory>
#include <vector>

namespace Norvander::Dns
{
class IpAddress;
}

namespace Responses
{
class Matches;
class Pattern;
class Settings;
} // namespace Responses

namespace Status
{

class Context;
class DomainGroup;

/// The response rules that can apply to one domain group, in the settings' priority order; never changed once
/// published.
using PatternList = std::vector<std::shared_ptr<const Responses::Pattern>>;

/**
 * The response rules of one domain group, so that the SMTP client scans only the rules that can apply to the
 * group's domains. Built and replaced on the main loop; `match` runs on the SMTP worker threads at the same time,
 * on the list it loaded, which a replacement never changes under it.
 */
class Patterns
{
public:
    /// Main loop: the first list, from the response settings installed in the context.
    Patterns(Context *context, DomainGroup *group);
    Patterns(const Patterns &) = delete;
    Patterns &operator=(const Patterns &) = delete;
    virtual ~Patterns();

    /// Main loop: builds the new list whole, then publishes it with one store.
    void refresh(const Responses::Settings &settings);

    /**
     * Any thread: the rules that match one reply of a remote server on a connection from `local`, an MTA of the
     * pool `pool` (-1: none), in list order up to the first final one that matches. Never null; the caller owns
     * the result.
     */
    std::shared_ptr<Responses::Matches> match(const Norvander::Dns::IpAddress &local, const char *text, int pool) const;

private:
    DomainGroup *_group;
    AtomicSharedPointer<const PatternList> _list;
};

} // namespace Status
