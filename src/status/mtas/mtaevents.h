#pragma once
/*
 * The live events that read more of a sending MTA or of its pairs than their identity (the other events of the
 * delivery state, which these follow in form, are in status/monitors/events.h): the "mta" introduction, the
 * "offline" report of a pair with a remote IP and the "offlinegroup" report of a pair with a domain group.
 */
#include "status/monitors/events.h"

namespace Result
{
class Error;
}

namespace Status
{
class Mta;
class MtaDomainGroup;
class MtaIp;
} // namespace Status

namespace Events
{

/// "mta": a sending MTA as a new console monitor learns it: "from" and "mta" (its address
/// text), "name" (its host name), "pool_id", "state" (the reverse lookup's outcome as a word).
class Mta : public Message
{
public:
    explicit Mta(const Status::Mta *mta);
    ~Mta() override;
};

/// "offlinegroup": every remote IP of a sending MTA's pair with a domain group is offline; "until", when known,
/// the earliest next attempt over them as an SQL time in UTC.
class OfflineGroup : public Message
{
public:
    explicit OfflineGroup(const Status::MtaDomainGroup *pair);
    ~OfflineGroup() override;
};

/**
 * "offline": a sending MTA towards one remote IP stopped connecting after a failure. After its identity,
 * "error" (the failure's record, shared) and "domains": per domain group of the remote IP that holds a domain,
 * {"name", "until"}, "until" being the MTA's next attempt towards the group in UTC when it has one; "domains"
 * is left out when no group qualifies.
 */
class Offline : public Message
{
public:
    Offline(const Status::MtaIp *mtaip, const Result::Error &error);
    ~Offline() override;
};

} // namespace Events
