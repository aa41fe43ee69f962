#pragma once
#include "foundation/json/value.h"

namespace Email
{

/**
 * The optional "trace" array of a message's record: timed events of its way
 * through the system, each stored with its time to the millisecond, the delay
 * since the event before it and the running total of delays. Like the results,
 * the array lives in the record and travels with it; the next consumption reads
 * the last time and total back (the total in whole seconds).
 */
class Trace
{
public:
    /// One event: its time (seconds since the epoch) and the members it adds.
    class Event
    {
    public:
        Event(double time, const char *type);
        virtual ~Event() = default;

        double time() const { return _time; }
        Norvander::JSON::Value &object() { return _object; }

    protected:
        double _time;
        Norvander::JSON::Value _object;
    };

    /// An outcome of a delivery attempt; the subclasses name the kind.
    class Result : public Event
    {
    public:
        Result(double time, const char *result);
        ~Result() override = default;
    };
    class Success : public Result
    {
    public:
        explicit Success(double time) : Result(time, "success") {}
    };
    class Transient : public Result
    {
    public:
        explicit Transient(double time) : Result(time, "transient") {}
    };
    class Failure : public Result
    {
    public:
        explicit Failure(double time) : Result(time, "failure") {}
    };

    /// A broker queue the message passed through.
    class Queue : public Event
    {
    public:
        Queue(double time, const char *type, const char *queue);
        ~Queue() override = default;
    };
    /// Taken from a queue by a consumer.
    class Consumed : public Queue
    {
    public:
        Consumed(double time, const char *queue) : Queue(time, "consumed", queue) {}
    };

    /// A missing or non-array member is replaced by a new array, directly in the record.
    Trace(Norvander::JSON::Value &record, const char *key);
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;
    virtual ~Trace() = default;

    void add(Event &&event);

    const Norvander::JSON::Value &array() const { return _array; }
    double last() const { return _last; }
    double total() const { return _total; }

private:
    Norvander::JSON::Value &ensure();

    Norvander::JSON::Value &_record;
    const char *_key;
    Norvander::JSON::Value _array;
    double _last = 0;
    double _total = 0;
};

} // namespace Email
