/*
 * Every edit first has the record parsed again if need be, then changes the object stored in it.
 * Setters go through one helper that recreates a dropped object, so a delay after a fatal result
 * makes a retry possible again. The state is what keeps later message results from undoing a
 * rewrite's choice.
 */
#include "email/nextattempt.h"

#include "dns/resolver/ip.h"
#include "foundation/toolbox/datetime.h"

#include <algorithm>

namespace Email
{

namespace
{
// True when all bytes are zero, and also for an address of size 0, since all_of holds on an empty
// range.
bool any(const Norvander::Dns::IpAddress &address)
{
    const unsigned char *data = address.data();
    return std::all_of(data, data + address.size(), [](unsigned char byte) { return byte == 0; });
}
} // namespace

NextAttempt::NextAttempt(Norvander::JSON::Value &record) : _record(record), _object(fjson_type_object)
{
    _record.set("nextattempt", _object);
}

Norvander::JSON::Value &NextAttempt::ensure()
{
    expand();
    if (_object.type() != fjson_type_object)
    {
        _object = Norvander::JSON::Value(fjson_type_object);
        _record.set("nextattempt", _object);
    }
    return _object;
}

void NextAttempt::time(double when)
{
    Norvander::Toolbox::DateTime date(when);
    const char *text = date.sql();
    ensure().set("time", Norvander::JSON::Value(text));
}

void NextAttempt::addresses(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote)
{
    auto &object = ensure();
    if (!any(remote)) object.set("to", Norvander::JSON::Value(DNS::Printable(remote).data()));
    if (!any(local)) object.set("from", Norvander::JSON::Value(DNS::Printable(local).data()));
}

void NextAttempt::drop()
{
    expand();
    _record.remove("nextattempt");
    // dropped() and release() judge by this handle's type, so clearing it keeps a later rebind()
    // from bringing the object back.
    _object = Norvander::JSON::Value();
}

void NextAttempt::prepare(double when)
{
    expand();
    // A time already set wins: after delay(600), a prepare() for 60 seconds ahead changes nothing.
    if (_object.type() == fjson_type_object && _object.contains("time")) return;
    time(when);
    if (_state != Rewrite) _state = Message;
}

void NextAttempt::fatal()
{
    if (_state == Rewrite) return;
    expand();
    _state = Message;
    if (!dropped()) drop();
}

void NextAttempt::greylisted(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote)
{
    if (_state == Rewrite) return;
    addresses(local, remote);
    _state = Message;
}

void NextAttempt::delay(double seconds)
{
    if (seconds <= 0) return;
    time(Norvander::Toolbox::DateTime().time() + seconds);
    _state = Rewrite;
}

void NextAttempt::fail()
{
    _state = Rewrite;
    drop();
}

} // namespace Email
