#pragma once
/*
 * What a settings load builds, group by group: the loader walks `Groups::order`
 * and runs the builder of every flagged group, which constructs the group's new
 * record and stores it in the loader's records at once, before the next group is
 * read. A builder that throws ends the load; the records stored before it stay.
 * Runs on the thread of the load (the loader thread, or the main thread for the
 * first load) and must not touch the main loop. The table of this system's
 * groups is the application's (application/groups.h).
 */
#include "database/snapshot.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Config
{
class Identifier;
}
namespace Norvander::Sql
{
class Connection;
}

namespace Database
{

class Rabbit;

/// What a builder may use during one load.
struct Load
{
    Norvander::Sql::Connection &connection;
    /// Queue work for the broker; it is sent once every group is built.
    Rabbit &rabbit;
    const Config::Identifier &identifier;
    /// The main loop's time in whole seconds when the load was asked for.
    long now;
    /// The loader's newest records, also those this load stored already.
    Records &records;
};

struct Group
{
    uint32_t flag;
    std::function<void(Load &load)> build;
};

struct Groups
{
    /// One builder per group, in the order the loads build them.
    std::vector<Group> order;
    /// Seconds since the epoch of the earliest pause expiry in the pauses record, 0 when none.
    std::function<long(const Records &records)> earliest;
};

} // namespace Database
