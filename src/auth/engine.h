#pragma once

namespace Norvander::Auth
{

class Handler;
class Operation;

/// Base of every login engine; serves any number of concurrent checks on the loop it was made for.
class Engine
{
public:
    /**
     * Starts a check. Texts are NUL-terminated and never null; the user name is
     * copied. The returned operation is owned by itself (see Operation).
     */
    virtual Operation *authenticate(const char *user, const char *password, Handler *handler) = 0;
    virtual ~Engine() = default;
};

} // namespace Norvander::Auth
