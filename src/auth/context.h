#pragma once
/*
 * Login checks (namespace Norvander::Auth): one question, is this user name and
 * password valid, answered by an engine chosen from an address text once, when
 * the owner starts, and then asynchronously on the owner's loop.
 *
 * A Context owns its engine; engines make Operations that own themselves and
 * report to a Handler through exactly one callback, always from the loop and
 * never from inside authenticate(). Everything belongs to the owner's thread.
 * Users must not delete an operation, and must cancel() it before the handler
 * goes away. Engines never log or show the secrets inside their addresses.
 */
#include "auth/engine.h"

#include <memory>

namespace Norvander::Event
{
class Loop;
class MainLoop;
class ChildLoop;
} // namespace Norvander::Event

namespace Norvander::Auth
{

class Handler;
class Operation;

class Context
{
public:
    /**
     * Throw std::runtime_error "invalid address, cannot create authentication
     * backend" when no engine fits; errors of an engine's constructor pass through.
     */
    Context(Event::Loop *loop, const char *address);
    Context(Event::MainLoop *loop, const char *address);
    Context(Event::ChildLoop *loop, const char *address);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    virtual ~Context();

    /// The operation may be ignored; see the block above.
    Operation *authenticate(const char *user, const char *password, Handler *handler);

    /// The engine for the address, null when no scheme fits. Owned by the caller.
    static Engine *engine(Event::Loop *loop, const char *address);

private:
    std::unique_ptr<Engine> _engine;
};

} // namespace Norvander::Auth
