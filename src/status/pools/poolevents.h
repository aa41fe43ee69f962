#pragma once
/*
 * The live event that reads more of a pool than its identity (the other events of the delivery state, which it
 * follows in form, are in status/monitors/events.h): the "pool" introduction.
 */
#include "status/monitors/events.h"

namespace Status
{
class Pool;
}

namespace Events
{

/// "pool": "from" and "pool" (the pool's id), "name" ("default" for the default pool, id 0).
class Pool : public Message
{
public:
    explicit Pool(const Status::Pool *pool);
    ~Pool() override;
};

} // namespace Events
