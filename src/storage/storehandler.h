#pragma once
#include "nosql/handler.h"

#include <string>

namespace Storage
{

/**
 * Who asked the message store to keep a text. The store's client calls exactly
 * one of the two operations per request, on the loop that the client delivers
 * its callbacks in; either may delete the handler.
 */
class StoreHandler : public Norvander::NoSql::Handler
{
public:
    /// The text is kept under `key`.
    virtual void onStored(const std::string &key) = 0;
    /// The text could not be kept.
    virtual void onError() = 0;

private:
    void onStored(Norvander::NoSql::Reference *, const std::string &key) final { onStored(key); }
    void onNotStored(Norvander::NoSql::Reference *, const std::string &) final { onError(); }
};

} // namespace Storage
