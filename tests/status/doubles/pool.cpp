// A pool, until the pools land: a watchable with empty parts, so that monitors can follow it.
#include "status/pool.h"
#include "database/snapshot.h"
#include "rabbitmq/temporary.h"
#include "status/root.h"

namespace Status
{

Pool::Pool(Root *root)
    : Watchable(root->loop()), _root(root), _id(0), _name("default"), _paused(*root->snapshot()->pauses()),
      _parking(root->connection(), root, "from:default", 0)
{
}

Pool::~Pool() = default;

void Pool::onConnected(Watcher *) {}
void Pool::onConnected(Watcher *, const Tag &) {}
void Pool::onOutdated(Watcher *, long, bool) {}
void Pool::onOutdated(Watcher *, const Tag &, long, bool) {}

} // namespace Status
