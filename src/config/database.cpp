#include "config/database.h"

#include "config/directory.h"
#include "config/proxy.h"
#include "config/realpath.h"

namespace Config
{

namespace
{

std::string address(const Proxy &proxy)
{
    return proxy.get("database-address", proxy.get("database", Database::fallback));
}

} // namespace

Database::Database(const Proxy &proxy, const Identifier &identifier)
    : _dsn(address(proxy)), _identifier(identifier), _ttl(proxy.integer("database-ttl", "600")),
      _user(proxy.get("user")), _validate(proxy.boolean("database-validate", "yes"))
{
    if (_ttl < 1) _ttl = 1;
    if (_dsn.engine() != "sqlite") return;
    if (!proxy.contains("database-address") && !proxy.contains("database"))
        defaultDirectory("/var/lib/kestrom", _user);
    else
        RealPath check(_dsn.file());
}

} // namespace Config
