#pragma once
#include "foundation/json/value.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Email
{
class Message;
}

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Status
{

class DomainGroup;

/**
 * A recipient domain as the messages queued for it see it: what counts them,
 * takes one back and names a remote IP. `Domain` is the one; the queues and
 * connections below it reach their messages' domain only through this.
 */
class Destination
{
public:
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    /// Why a name that resolved has nowhere to send: it takes no mail (a null MX), or all its addresses are this host.
    enum class Refusal
    {
        none,
        nullmx,
        itself,
    };

    /// Takes a message back that a queue or connection could not deliver (true: offer it to a connection at once).
    virtual void requeue(const std::shared_ptr<Email::Message> &message, bool process) = 0;
    /// The name under which the domain knows a remote IP; its certificate must match it.
    virtual const Norvander::Dns::Hostname &ipname(const Norvander::Dns::IpAddress &address) const = 0;
    /// The group the domain belongs to, null while it has none.
    virtual DomainGroup *group() const = 0;
    /// The domain name or smarthost host name.
    virtual const Norvander::Dns::Hostname &name() const = 0;
    /// What the last resolution refused, `none` while it found a destination or failed.
    virtual Refusal refusal() const = 0;

    // Only the count is touched, never the dynamic type, so that a user of a queued message needs no type
    // information of the domain (which would tie it to the whole delivery state).
    __attribute__((no_sanitize("vptr"))) void attach() { _deliverables.fetch_add(1); }
    __attribute__((no_sanitize("vptr"))) void detach() { _deliverables.fetch_sub(1); }
    /// The live deliverables of the domain, on every thread.
    uint64_t deliverables() const { return _deliverables.load(); }

protected:
    Destination() = default;
    ~Destination() = default;

private:
    std::atomic<uint64_t> _deliverables{0};
};

} // namespace Status

namespace Email
{

/**
 * The queued reference to one message for one recipient domain. Every copy
 * raises the domain's count of live deliverables and every destruction lowers
 * it (atomically: deliverables also sit in the connections' queues on other
 * threads). Dropping the last holder of a message that was not processed makes
 * the message record reject it to its broker queue, so dropping a deliverable is
 * how a queue lets a message go. An empty one has no message and no domain.
 */
class Deliverable final
{
public:
    Deliverable() = default;
    Deliverable(const std::shared_ptr<Message> &message, Status::Destination *domain);
    Deliverable(const Deliverable &other);
    Deliverable(Deliverable &&other) noexcept;
    Deliverable &operator=(const Deliverable &other);
    Deliverable &operator=(Deliverable &&other) noexcept;
    ~Deliverable();

    const std::shared_ptr<Message> &message() const { return _message; }
    Status::Destination *domain() const { return _domain; }
    bool empty() const { return _message == nullptr; }
    /// The "tags" member of the message's record.
    Norvander::JSON::Value tags() const;

private:
    std::shared_ptr<Message> _message;
    Status::Destination *_domain = nullptr;
};

} // namespace Email
