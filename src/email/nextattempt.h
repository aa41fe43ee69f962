#pragma once
#include "dns/ipaddress.h"
#include "email/record.h"
#include "foundation/json/value.h"

namespace Email
{

/**
 * The writer of the record's new "nextattempt" object, which tells the next
 * consumer when and over which pair of addresses to try again. A retry is
 * possible exactly while the object exists. Edits go into the record directly,
 * never through its undo list: what the system decides about the next attempt
 * survives a revert of the rewrite edits.
 *
 * The decision state says who decided the next attempt: 0 nobody yet, 1 the
 * message, 2 a rewrite action. The message never overrules a rewrite action.
 */
class NextAttempt final
{
public:
    enum State
    {
        Undecided = 0,
        Message = 1,
        Rewrite = 2,
    };

    /// Stores a new empty object as the record's "nextattempt" (the consumed one is read by Preferences first).
    explicit NextAttempt(Norvander::JSON::Value &record);
    /// The same over a message's record, which is parsed again first whenever the object is needed.
    explicit NextAttempt(Record &record) : NextAttempt(record.document()) { _source = &record; }
    NextAttempt(const NextAttempt &) = delete;
    NextAttempt &operator=(const NextAttempt &) = delete;

    int state() const { return _state; }
    /// Null once dropped.
    const Norvander::JSON::Value &object() const
    {
        expand();
        return _object;
    }
    bool dropped() const
    {
        expand();
        return _object.type() != fjson_type_object;
    }

    /// Stamps "time" unless one is set; the message decides then, unless a rewrite did.
    void prepare(double when);
    /// A fatal result: no next attempt, unless a rewrite decided otherwise.
    void fatal();
    /// A greylisting failure: ask for the same pair of addresses next time, unless a rewrite decided.
    void greylisted(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote);
    /// The delay action: wall-clock time plus the delay, when the delay is above 0.
    void delay(double seconds);
    /// The fail action: no next attempt.
    void fail();

    /// "time" as "%Y-%m-%d %H:%M:%S" in UTC.
    void time(double when);
    /// "to" and "from" as texts, each skipped when it is the any-address.
    void addresses(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote);
    /// Deletes "nextattempt" from the record.
    void drop();
    void decide(State state) { _state = state; }

    /// The record goes to text: the object with it (unless it was dropped).
    void release()
    {
        _held = _object.type() == fjson_type_object;
        _object = Norvander::JSON::Value();
    }
    /// The record was parsed again.
    void rebind()
    {
        if (_held) _object = _record["nextattempt"];
    }

private:
    void expand() const
    {
        if (_source != nullptr) _source->document();
    }

    /// Recreates a missing or non-object object and stores it again in the record.
    Norvander::JSON::Value &ensure();

    Norvander::JSON::Value &_record;
    Norvander::JSON::Value _object;
    const Record *_source = nullptr;
    int _state = Undecided;
    bool _held = false;
};

} // namespace Email
