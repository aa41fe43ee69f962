#pragma once
#include "nosql/handler.h"

#include <string>

namespace Storage
{

/**
 * Who asked the message store to keep a body: exactly one of the two callbacks
 * per accepted store, on the client's loop, never from inside `store`.
 */
class StoreHandler : public Norvander::NoSql::Handler
{
public:
    /// The body is kept under `key`, which nobody else learns.
    virtual void onStored(const std::string &key) = 0;
    /// The body could not be kept; no key was made known.
    virtual void onError() = 0;

    void onStored(Norvander::NoSql::Reference *reference, const std::string &key) override
    {
        (void)reference;
        onStored(key);
    }
    void onNotStored(Norvander::NoSql::Reference *reference, const std::string &key) override
    {
        (void)reference, (void)key;
        onError();
    }
};

} // namespace Storage
