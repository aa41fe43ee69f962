#include "email/trace.h"

#include "foundation/toolbox/datetime.h"

namespace Email
{

Trace::Event::Event(double time, const char *type) : _time(time), _object(fjson_type_object)
{
    Norvander::Toolbox::DateTime date(time);
    _object.set("time", Norvander::JSON::Value(date.sql()));
    _object.set("type", Norvander::JSON::Value(type));
}

Trace::Result::Result(double time, const char *result) : Event(time, "result")
{
    _object.set("result", Norvander::JSON::Value(result));
}

Trace::Queue::Queue(double time, const char *type, const char *queue) : Event(time, type)
{
    _object.set("queue", Norvander::JSON::Value(queue));
}

Trace::Trace(Norvander::JSON::Value &record, const char *key) : _record(record), _key(key), _array(record[key])
{
    ensure();
    size_t size = _array.size();
    if (size == 0) return;
    Norvander::JSON::Value last = _array.get(static_cast<int>(size - 1));
    _last = Norvander::Toolbox::DateTime(last["time"].str().c_str()).time();
    if (last.contains("total")) _total = static_cast<double>(last["total"].numeric());
}

Norvander::JSON::Value &Trace::ensure()
{
    if (_array.type() != fjson_type_array)
    {
        _array = Norvander::JSON::Value(fjson_type_array);
        _record.set(_key, _array);
    }
    return _array;
}

void Trace::add(Event &&event)
{
    double delay = _last > 0 ? event.time() - _last : 0;
    _last = event.time();
    _total += delay;
    Norvander::Toolbox::DateTime date(event.time());
    Norvander::JSON::Value &object = event.object();
    // set() keeps a replaced member's place, so "time" stays first
    object.set("time", Norvander::JSON::Value(date.complete(3)));
    object.set("delay", Norvander::JSON::Value(delay));
    object.set("total", Norvander::JSON::Value(_total));
    ensure().append(object);
}

} // namespace Email
