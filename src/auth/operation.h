#pragma once
#include <string>

namespace Norvander::Auth
{

class Handler;

/**
 * One pending check. Created with new by its engine; it deletes itself once it
 * has reported (and, for the kinds that say so, when cancelled). Callers never
 * delete it.
 */
class Operation
{
public:
    Operation(Handler *handler, const char *user) : _handler(handler), _user(user) {}
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    virtual ~Operation() = default;

    /// Nothing is reported after this. The base only forgets the handler.
    virtual void cancel() { _handler = nullptr; }

    const std::string &user() const { return _user; }
    Handler *handler() const { return _handler; }

protected:
    Handler *_handler;
    std::string _user;
};

} // namespace Norvander::Auth
