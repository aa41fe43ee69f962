/*
 * Relays a log's messages into another log's queue, on the source's thread.
 */
#include "foundation/logging/forward.h"

namespace Norvander::Logging
{

Forward::Forward(Log &source, Log &target, const char *prefix) : Listener(source), _target(&target), _prefix(prefix)
{
    add();
}

Forward::~Forward()
{
    remove();
}

void Forward::write(const priority &level, const std::string &text)
{
    // The target's onMessage filters nothing, so lower levels must stop here.
    if (level < _target->level()) return;
    Proxy proxy(*_target, level);
    proxy << (_prefix ? _prefix : "") << text;
}

} // namespace Norvander::Logging
