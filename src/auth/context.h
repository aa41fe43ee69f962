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
 *
 * Login checks (namespace `Norvander::Auth`) for the console and SMTP AUTH: `Context` choosing one engine from an
 * address ("ldap://", "ldaps://", "hardcoded://", "users://", "http://", "https://", "file://", "radius://", and
 * "exec://" on the main and child loops), the asker's `Handler`, the self-owned `Operation` with `cancel()`, the
 * next-iteration `ResolvedOperation`; fixed lists (an empty password admits nobody), system accounts through
 * passwd/shadow and libcrypt's reentrant hashing (`Crypt`), password files reloaded on modification through a
 * `FileWatcher`, the administrator's program (`Exec::Engine`/`Operation`: user name as its only argument, the
 * password then end of input on a blocking standard input, output to /dev/null, no inherited descriptors, a
 * 30-second limit), RADIUS over UDP (`Radius::Engine`, `Operation`, `AccessRequest` with the Message-Authenticator,
 * three sends, refused at 1.5 s), LDAP simple binds over TCP with their own BER (`Ldap::Engine`, `Operation`,
 * `BindRequest`, `BindResponse`: uid=<escaped name>,<base DN>, ports 389/636, under ldaps the password only after
 * the certificate verified for the host, empty passwords refused unsent, a 30-second limit); web servers with HTTP
 * Basic authentication (`Http::Engine` with its own resolver and HTTP client, `Http::Operation` with its
 * `Authorization`: one GET of the address, a 2xx head admits, redirects refuse, a loss or broken response after the
 * head refuses; over https only to a peer verified for the host name; user names with a colon refused unsent);
 * everything on the owner's loop; secrets of addresses never reach logs or error texts.
 *
 * It links: browse, foundation_event, foundation_toolbox, network, dns, openssl, libcrypt.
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
