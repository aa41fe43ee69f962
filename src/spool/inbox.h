#pragma once
namespace Norvander::JSON
{
class Value;
}

namespace RabbitMQ
{
class Caller;
class Publishers;
} // namespace RabbitMQ

namespace Spool
{

/// Where the records of spool files go.
class Inbox
{
public:
    virtual ~Inbox() = default;

    /**
     * Any worker thread. False: the record was not queued and nobody is told more. True: the caller hears
     * exactly one of onPublished and onFailed, on any thread, possibly before this returns.
     */
    virtual bool toInbox(const Norvander::JSON::Value &record, RabbitMQ::Caller *caller) = 0;
};

/// The broker's inbox queue, through the next publisher of the set in turn.
class Publishers : public Inbox
{
public:
    /// Not owned; must outlive this object.
    explicit Publishers(RabbitMQ::Publishers *publishers) : _publishers(publishers) {}

    bool toInbox(const Norvander::JSON::Value &record, RabbitMQ::Caller *caller) override;

private:
    RabbitMQ::Publishers *_publishers;
};

} // namespace Spool
