#include "auth/context.h"

#include "auth/execengine.h"
#include "auth/fileengine.h"
#include "auth/hardcodedengine.h"
#include "auth/httpengine.h"
#include "auth/ldapengine.h"
#include "auth/radiusengine.h"
#include "auth/usersengine.h"
#include "foundation/event/childloop.h"
#include "foundation/event/loop.h"

#include <stdexcept>
#include <strings.h>

namespace Norvander::Auth
{

namespace
{

bool starts(const char *address, const char *prefix, size_t length)
{
    return strncasecmp(address, prefix, length) == 0;
}

Engine *required(Engine *engine)
{
    if (!engine) throw std::runtime_error("invalid address, cannot create authentication backend");
    return engine;
}

} // namespace

Engine *Context::engine(Event::Loop *loop, const char *address)
{
    if (starts(address, "ldap://", 7)) return new Ldap::Engine(loop, address);
    if (starts(address, "ldaps://", 8)) return new Ldap::Engine(loop, address);
    if (starts(address, "hardcoded://", 12)) return new Hardcoded::Engine(loop, address);
    if (starts(address, "users://", 8)) return new Users::Engine(loop, address + 8);
    if (starts(address, "http://", 7)) return new Http::Engine(loop, address);
    if (starts(address, "https://", 8)) return new Http::Engine(loop, address);
    if (starts(address, "file://", 7)) return new File::Engine(loop, address + 7);
    if (starts(address, "radius://", 9)) return new Radius::Engine(loop, address);
    return nullptr;
}

Context::Context(Event::Loop *loop, const char *address) : _engine(required(engine(loop, address))) {}

namespace
{

/// Only loops that learn of child exits can run programs, so exec is tried last and only for them.
template <typename LoopType> Engine *withExec(LoopType *loop, const char *address)
{
    if (Engine *found = Context::engine(loop, address)) return found;
    if (starts(address, "exec://", 7)) return new Exec::Engine<LoopType>(loop, address + 7);
    return nullptr;
}

} // namespace

Context::Context(Event::MainLoop *loop, const char *address) : _engine(required(withExec(loop, address))) {}

Context::Context(Event::ChildLoop *loop, const char *address) : _engine(required(withExec(loop, address))) {}

Context::~Context() = default;

Operation *Context::authenticate(const char *user, const char *password, Handler *handler)
{
    return _engine->authenticate(user, password, handler);
}

} // namespace Norvander::Auth
