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
    /**
     * Tells the handler, if still set, once. An owner that tears itself down
     * inside that callback may cancel this very operation: from here on
     * `reported()` is true, and cancel() must leave the deleting to whoever
     * called this.
     */
    void verdict(bool success);
    bool reported() const { return _reported; }

    Handler *_handler;
    std::string _user;

private:
    bool _reported = false;
};

} // namespace Norvander::Auth
