#pragma once

namespace Storage
{

class Connection;

/**
 * The owner of a message-store connection. Never deleted through this
 * interface.
 */
class Parent
{
public:
    /**
     * On the connection's loop: one of its key-value connections failed.
     * `message` is the key-value library's text, which never holds a password;
     * it is valid only during the call.
     */
    virtual void onError(Connection *connection, const char *message) = 0;

protected:
    ~Parent() = default;
};

} // namespace Storage
