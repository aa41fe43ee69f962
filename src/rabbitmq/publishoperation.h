#pragma once
/*
 * One publication of a publisher thread: an outgoing message (a result, a retry,
 * a parked message) or a JSON record (incoming mail, a notification) as one
 * broker message with its properties, headers and body, published with publisher
 * confirms. Built with `new` on the asking thread, then handed to the publisher
 * thread (possibly after the message store kept its MIME text), which runs it; it
 * deletes itself once the broker confirmed it or it was lost, and its destruction
 * is how its owner learns that it is done. Every operation reaches its end: a
 * publication that cannot be made at all reports as lost.
 */
#include "amqp/table.h"
#include "foundation/json/processor.h"
#include "foundation/json/value.h"
#include "storage/storehandler.h"

#include <functional>
#include <memory>
#include <string>

namespace AMQP
{
class Envelope;
class Throttle;
template <typename Base> class Reliable;
} // namespace AMQP

namespace Config
{
class Rabbit;
}

namespace Email
{
class Message;
}

namespace RabbitMQ
{

/**
 * Everything that a publisher thread runs. The owner counts its operations
 * through `onCompleted`, called from the destructor on the thread that ends the
 * operation; the owner must outlive them all.
 */
class Operation
{
public:
    class Parent
    {
    public:
        /// The operation is being destroyed: only its address may be used.
        virtual void onCompleted(Operation *operation) = 0;

    protected:
        ~Parent() = default;
    };

    explicit Operation(Parent *parent) : _parent(parent) {}
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    virtual ~Operation() { _parent->onCompleted(this); }

private:
    Parent *_parent;
};

/**
 * An operation that a publisher thread takes from its hand-over list, possibly
 * after a message-store write (whose outcome arrives on the publisher thread).
 */
class ExtOperation : public Operation, public Storage::StoreHandler
{
public:
    using Operation::Operation;

    /// Runs the operation; publisher thread.
    virtual void execute() = 0;
    /**
     * The operation will never run (its thread has ended or never takes it): it
     * reports as lost and deletes itself, on the calling thread.
     */
    virtual void fail() = 0;
};

/**
 * An operation that ends one message or record: its parent learns of it when the
 * operation goes, confirmed or not, before `onCompleted`.
 */
class LastOperation : public ExtOperation
{
public:
    class Parent : public Operation::Parent
    {
    public:
        virtual void onProcessed(const std::shared_ptr<const Email::Message> &message) = 0;
        virtual void onProcessed(const Norvander::JSON::Value &json) = 0;

    protected:
        ~Parent() = default;
    };

    /// The record is the message's current JSON, shared.
    LastOperation(Parent *parent, const std::shared_ptr<Email::Message> &message);
    /// The record itself, shared: edits of the operation land in the caller's record.
    LastOperation(Parent *parent, const Norvander::JSON::Value &json);
    ~LastOperation() override;

    /// Null for a JSON record.
    const std::shared_ptr<Email::Message> &message() const { return _message; }
    const Norvander::JSON::Value &json() const { return _json; }

protected:
    Parent *_parent;
    std::shared_ptr<Email::Message> _message;
    Norvander::JSON::Value _json;
};

class PublishOperation;

/**
 * The party that asked for a publication. Both calls come on the publisher
 * thread (or, for a publication that never ran, on the thread that found out),
 * so an implementation hands the news over to its own thread; neither may delete
 * the operation.
 */
class Caller
{
public:
    virtual void onPublished(PublishOperation *operation) = 0;
    virtual void onFailed(PublishOperation *operation) = 0;

protected:
    ~Caller() = default;
};

/**
 * The headers of a published message: "domain", where the message goes (its
 * smarthost, else its recipient's domain), and "tags", the texts of its tags.
 */
class MessageHeaders : public AMQP::Table
{
public:
    explicit MessageHeaders(const Email::Message *message);
};

/**
 * The gzip form of a record, made while the record is serialised, without a
 * copy of the whole text. The stream is finished when the helper goes.
 */
class Compressed : public std::string
{
public:
    class Helper;
};

/**
 * One record as a broker message on a publisher thread's reliable channel. The
 * channel, the configuration and the exchange and reply-to strings must outlive
 * the operation; the routing key is copied and must not be null.
 */
class PublishOperation : public LastOperation
{
public:
    /**
     * `requeue`: a retry, a parked message or a result, whose consumed delivery
     * goes back to its queue when this publication is lost, since nothing else
     * holds it then.
     */
    PublishOperation(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                     AMQP::Reliable<AMQP::Throttle> *reliable, const Config::Rabbit &config,
                     const std::string &exchange, const char *routingkey, const std::string &replyto, int flags,
                     Caller *caller, bool requeue = false);
    PublishOperation(LastOperation::Parent *parent, const Norvander::JSON::Value &json,
                     AMQP::Reliable<AMQP::Throttle> *reliable, const Config::Rabbit &config,
                     const std::string &exchange, const char *routingkey, const std::string &replyto, int flags,
                     Caller *caller);
    ~PublishOperation() override = default;

    /// Publisher thread; may delete the operation before it returns.
    void execute() override;
    void fail() override;
    /// The message store kept the MIME text under `key`: it travels as "key".
    void onStored(const std::string &key) override;
    /// The store failed: the MIME text travels inside the record.
    void onError() override;

    /// Removes "body" and "mime" from an object record, and "key" when asked.
    void cleanup(bool key);
    /// Publisher thread: `work` runs once the broker confirmed the publication, never when it is lost.
    void confirmed(std::function<void()> work) { _confirmed = std::move(work); }
    /**
     * A result ("success", "failure" or "dsn", the `kind`, which must outlive the operation): it goes out
     * mandatory, so that the broker returns it when no queue takes it. Then it goes once more, to the configured
     * queue of its kind (`configured`, a configuration value; empty for none), with a warning. When that is the
     * queue that was missing, or none is configured, or it is returned again, the consumed delivery of a message
     * is kept unacknowledged at the broker, which gives it out again once the channel closes; never done.
     */
    void returnable(const char *kind, const std::string &configured);
    /**
     * A parked message: it expires in its queue at its deadline, a second late at most, so that the broker hands
     * it back to the outbox, where it fails as expired, instead of holding it until its queue's own lifetime ends.
     * Made returnable as well, a parking queue that is gone sends it on to the outbox through the broker's
     * exchange, as it would go from the queue, and its delivery is settled only once the outbox has it.
     */
    void expiring() { _expiring = true; }

    /// Lost with its channel, or never sent (the publisher's connection had ended), rather than refused by the
    /// broker: only a broker that is gone, or the program's end, loses a publication so.
    bool gone() const { return _gone; }

    const std::string &exchange() const { return *_exchange; }
    const std::string &routingkey() const { return _routingkey; }
    const std::string &replyto() const { return _replyto; }
    int flags() const { return _flags; }

private:
    void publish(const AMQP::Envelope &envelope);
    /// Caller first, then the operation goes.
    void lost();
    /// The broker returned the publication and confirmed it: published again, or kept; may delete the operation.
    void returned(int16_t code, const std::string &text);

    AMQP::Reliable<AMQP::Throttle> *_reliable;
    const Config::Rabbit &_config;
    /// A configuration value, or the caller's; a parked message that its queue returns goes to the outbox's.
    const std::string *_exchange;
    std::string _routingkey;
    const std::string &_replyto;
    int _flags;
    Caller *_caller;
    bool _requeue = false;
    bool _expiring = false;
    bool _refused = false;
    bool _gone = false;
    std::function<void()> _confirmed;
    /// Null unless the publication is a returnable result.
    const char *_kind = nullptr;
    const std::string *_configured = nullptr;
};

/**
 * A parked message as it goes on to the outbox (returned by the broker, or moved by a flush): as it came, without
 * the lifetime it had in its parking queue, which in the outbox would drop it. It refers to the body of `parked`.
 */
AMQP::Envelope outbound(const AMQP::Envelope &parked);

} // namespace RabbitMQ
