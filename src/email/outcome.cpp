#include "email/deliveryreporter.h"
#include "email/handler.h"
#include "email/message.h"
#include "email/parkinglot.h"
#include "email/peers.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "mail/message.h"
#include "result/error.h"
#include "result/failure.h"
#include "result/success.h"

#include <algorithm>
#include <string>

namespace Email
{

namespace
{
bool present(const Norvander::JSON::Value &record, const char *name)
{
    return record.contains(name) && record[name].type() != fjson_type_null;
}
} // namespace

int64_t Message::attemptlimit() const
{
    // the delivery state asks while the record is text: the limit read before it went to text holds until then
    if (record.compacted()) return _limit;
    const auto &document = record.value();
    return present(document, "maxattempts") ? document["maxattempts"].numeric() : _maxattempts;
}

void Message::warn(const char *text) const
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << text << std::endl
                                                                        << results.array().str() << std::endl;
}

long Message::capped(long delay) const
{
    // never later than a second past the deadline
    long rest = static_cast<long>(deadline - consumed) + 1;
    return std::min(delay, rest);
}

uint64_t Message::append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Success &success)
{
    results.succeed(success, success.dsn());
    if (trace) trace->add(Trace::Success(success.time()));
    // handed on even when processed already: the delivery happened
    processed = true;
    // a next hop that took the DSN request notifies the sender itself
    if ((dsn.flags & Dsn::Success) != 0 && !success.dsn())
        _handler->onJob(new DeliveryReporter(shared_from_this(), mta, success));
    else
        _handler->toSuccess(cleanup());
    return results.appended();
}

uint64_t Message::append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Untried &untried)
{
    results.add(untried);
    if (untried.fatal()) nextattempt.fatal();
    return republish(mta, untried);
}

uint64_t Message::append(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Failure &failure)
{
    results.add(failure);
    results.tried(failure.from(), failure.to());
    if (nextattempt.state() != NextAttempt::Rewrite)
    {
        if (failure.fatal())
            nextattempt.fatal();
        else if (failure.greylisted(failure.flags()))
            nextattempt.greylisted(failure.from(), failure.to());
    }
    if (failure.fallback())
    {
        if (trace) trace->add(Trace::Transient(failure.time()));
        return 0;
    }
    return republish(mta, failure);
}

uint64_t Message::republish(const std::shared_ptr<Status::MtaInfo> &mta, const Result::Error &error)
{
    if (processed)
    {
        warn("error was appended to a mail that was already processed");
        return results.appended();
    }
    processed = true;

    if (nextattempt.dropped())
    {
        if (trace) trace->add(Trace::Failure(error.time()));
        finish(mta, error);
        return results.appended();
    }

    auto limit = attemptlimit();
    if (limit == 0 || static_cast<uint64_t>(results.attempt()) < static_cast<uint64_t>(limit))
    {
        long delay = capped(interval.delay(static_cast<unsigned long>(results.attempt())));
        double base = std::max(consumed, error.time());
        if (trace) trace->add(Trace::Transient(error.time()));
        prepare(static_cast<long>(base + static_cast<double>(delay)));
        _handler->toOutbox(shared_from_this(), true, delay);
        return results.appended();
    }

    if (trace) trace->add(Trace::Transient(error.time()));
    Result::Untried exhausted(Result::State::Process, Result::Internal::AttemptsExhausted, error.time(), true);
    results.add(exhausted);
    finish(mta, results.array().get(static_cast<int>(results.array().size() - 1)));
    return results.appended();
}

void Message::finish(const std::shared_ptr<Status::MtaInfo> &mta, const Norvander::JSON::Value &result)
{
    if ((dsn.flags & Dsn::Failure) != 0)
        _handler->onJob(new DeliveryReporter(shared_from_this(), mta, result));
    else
        _handler->toFailures(cleanup());
}

bool Message::republish()
{
    if (processed)
    {
        warn("mail was republished that was already processed");
        return true;
    }
    processed = true;
    bool retry = results.appended() > 0;
    long delay = capped(retry ? interval.delay(static_cast<unsigned long>(results.attempt())) : 60);
    prepare(static_cast<long>(consumed + static_cast<double>(delay)));
    _handler->toOutbox(shared_from_this(), retry, delay);
    return true;
}

bool Message::discard(Peers *peers)
{
    // the peer receives the record as it was consumed, without this instance's edits
    record.revert();
    for (size_t index = 0; index < ips.size(); ++index)
    {
        if (!peers->publish(ips[index], record.value())) continue;
        processed = true;
        return true;
    }
    return false;
}

void Message::park(ParkingLot *parking)
{
    record.revert();
    // a copy parked now would be a second one once the broker gives the first out again
    if (_handler->gone())
    {
        processed = false;
        return;
    }
    processed = true;
    parking->add(shared_from_this());
}

std::shared_ptr<Message> Message::cleanup()
{
    // Sent and reported: the loaded body goes here, on the thread that delivered it, rather than with the last
    // holder (the attempt log's one writer thread).
    parsed.reset();
    // A final record is never taken back (a lost publication leaves the delivery to come back as it was
    // consumed): its edits go into the tree itself, without an undo entry or a copy of what they store.
    Norvander::JSON::Value &document = record.document();
    if (document.type() != fjson_type_object) return shared_from_this();
    document.remove("nextattempt");
    if (!ips.empty()) document.set("ips", ips.json());
    if (!keepmime())
    {
        document.remove("mime");
        document.remove("body");
    }

    // A final record leaves the system for whoever reads the result queues: it
    // keeps no credential. Retries and parked messages still need them.
    auto smarthost = document["smarthost"];
    if (smarthost.type() == fjson_type_object) smarthost.remove("password");
    auto keys = document["dkim"];
    if (keys.type() == fjson_type_object)
        keys.remove("key");
    else if (keys.type() == fjson_type_array)
        for (size_t index = 0; index < keys.size(); ++index)
        {
            auto key = keys.get(static_cast<int>(index));
            if (key.type() == fjson_type_object) key.remove("key");
        }
    return shared_from_this();
}

} // namespace Email
