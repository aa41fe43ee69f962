#pragma once
#include "foundation/json/value.h"

#include <memory>

namespace Email
{
class Message;
}

namespace Status
{
class Domain;
}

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
    Deliverable(const std::shared_ptr<Message> &message, Status::Domain *domain);
    Deliverable(const Deliverable &other);
    Deliverable(Deliverable &&other) noexcept;
    Deliverable &operator=(const Deliverable &other);
    Deliverable &operator=(Deliverable &&other) noexcept;
    ~Deliverable();

    const std::shared_ptr<Message> &message() const { return _message; }
    Status::Domain *domain() const { return _domain; }
    bool empty() const { return _message == nullptr; }
    /// The "tags" member of the message's record.
    Norvander::JSON::Value tags() const;

private:
    std::shared_ptr<Message> _message;
    Status::Domain *_domain = nullptr;
};

} // namespace Email
