#pragma once
/*
 * What the events of the delivery state read of the nodes they concern, so that the monitors link none of the
 * roles above them: `Subject` (a node as its events name it, implemented by every node that raises events), with
 * `Events::Identity` that writes the names; `Reduction` (a flood reduction, implemented by the record of a sending
 * MTA's pair: `Reduced`); `ForcedError` (a forced error as a monitor tells it, the base of `Error`).
 */
#include "foundation/json/value.h"

#include <cstdint>
#include <string>

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Events
{

/**
 * Writes the members that say which node an event concerns into the event, in their order: the sender ("from", then
 * "mta" or "pool"), then the destination ("to", then "domain" or "ip"). The root names neither.
 */
class Identity
{
public:
    explicit Identity(Norvander::JSON::Value &json) : _json(json) {}

    /// "from" and "mta": a sending MTA's address as text.
    void mta(const Norvander::Dns::IpAddress &address);
    /// "from" and "pool": a pool's id.
    void pool(uint64_t id);
    /// "to" and "domain": a domain group's display name, null without text.
    void domain(const Norvander::Dns::Hostname &name);
    /// "to" and "ip": a remote IP's address as text.
    void ip(const Norvander::Dns::IpAddress &address);

private:
    Norvander::JSON::Value &_json;
};

} // namespace Events

namespace Status
{

/// A node of the delivery state as its events name it; implemented by every node that raises events (`Root`,
/// `DomainGroup`, `Ip`, `Mta`, `MtaIp`, `MtaDomainGroup`, `Pool`, `PoolIp`, `PoolDomainGroup`). Main loop.
class Subject
{
public:
    Subject(const Subject &) = delete;
    Subject &operator=(const Subject &) = delete;

    /// Its identity members, through `identity`'s calls for its sender and its destination.
    virtual void identify(Events::Identity &identity) const = 0;

protected:
    Subject() = default;
    ~Subject() = default;
};

/// A forced error as far as a monitor can tell it, which the hit counts are not part of; the base of one applied to
/// an object (`Error`).
class ForcedError
{
public:
    uint64_t id;
    /// The rule's domain text, empty when none.
    std::string alias;
    Norvander::JSON::Value code;
    Norvander::JSON::Value extended;
    Norvander::JSON::Value description;
    /// The rule applies to every server of the cluster.
    bool cluster;
};

/// A flood reduction as its events show it; implemented by the record of a sending MTA's pair with a domain group
/// (`Reduced`), which is copied, so this is too. Main loop.
class Reduction
{
public:
    /// Now is before the end of the reduced phase; within the pause phase.
    virtual bool active() const = 0;
    virtual bool paused() const = 0;
    /// The flood response that started it.
    virtual uint32_t id() const = 0;
    /// Its start (a loop time), the lengths of its pause and of its reduced phase, and the time since its start.
    virtual double start() const = 0;
    virtual double pause() const = 0;
    virtual double duration() const = 0;
    virtual double elapsed() const = 0;
    /// The flood reply: its code and its text (a JSON string).
    virtual int code() const = 0;
    virtual const Norvander::JSON::Value &message() const = 0;

protected:
    Reduction() = default;
    Reduction(const Reduction &) = default;
    Reduction &operator=(const Reduction &) = default;
    ~Reduction() = default;
};

} // namespace Status
