/*
 * Tracks which address pairs an attempt has tried and appends numbered results to an array shared
 * with the message's record. The constructor resumes from the last result's number; update then
 * either continues that attempt or starts the next. Methods that touch the array first have the
 * record parsed again if it is held as text.
 */
#include "email/results.h"

#include "foundation/toolbox/datetime.h"

#include <algorithm>

namespace Email
{

void Attempts::add(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote)
{
    Attempt attempt(local, remote);
    // Sorted insertion lets contains search by halves and makes the hash independent of the order
    // of calls: adding B then A hashes A, B. An insertion may land in the middle, so the hash is
    // rebuilt from the start.
    _list.insert(std::upper_bound(_list.begin(), _list.end(), attempt), attempt);
    _hash = Hash();
    for (const Attempt &pair : _list)
    {
        _hash.add(pair.first);
        _hash.add(pair.second);
    }
}

bool Attempts::contains(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote) const
{
    return std::binary_search(_list.begin(), _list.end(), Attempt(local, remote));
}

namespace
{
bool present(const Norvander::JSON::Value &element, const char *name)
{
    return element.contains(name) && element[name].type() != fjson_type_null;
}
} // namespace

Results::Results(Norvander::JSON::Value &record, const char *key) : _record(record), _key(key), _array(record[key])
{
    ensure();
    size_t size = _array.size();
    _size = static_cast<uint32_t>(size);
    if (size > 0) _attempt = _array.get(static_cast<int>(size - 1))["attempt"].numeric();
}

Norvander::JSON::Value &Results::ensure()
{
    if (_array.type() != fjson_type_array)
    {
        _array = Norvander::JSON::Value(fjson_type_array);
        // Stored back at once, so that later appends reach the record through the shared handle.
        _record.set(_key, _array);
    }
    return _array;
}

void Results::update(double since)
{
    expand();
    bool added = false;
    size_t size = _array.size();
    for (size_t index = 0; index < size; ++index)
    {
        Norvander::JSON::Value element = _array.get(static_cast<int>(index));
        // Leaves out results of earlier attempts: their pairs may be tried again.
        if (!present(element, "attempt") || element["attempt"].numeric() < _attempt) continue;
        // an unreadable time reads as now, which is never before the start of this attempt
        double time = Norvander::Toolbox::DateTime(element["time"].str().c_str()).time();
        if (time < since || !present(element, "from") || !present(element, "to")) continue;
        try
        {
            // Both addresses are parsed before the pair is added, so half a pair is never
            // recorded.
            Norvander::Dns::IpAddress local(element["from"].str().c_str());
            Norvander::Dns::IpAddress remote(element["to"].str().c_str());
            _attempts.add(local, remote);
            added = true;
        }
        catch (const std::exception &)
        {
            // a pair we cannot read cannot be avoided either
        }
    }
    // If the last result has number 3, one usable pair keeps the attempt at 3; otherwise it
    // becomes 4.
    if (!added) ++_attempt;
}

void Results::add(const Norvander::JSON::Value &result)
{
    // The clone keeps the "attempt" member out of the caller's value.
    Norvander::JSON::Value copy = result.clone(true);
    copy.set("attempt", Norvander::JSON::Value(_attempt));
    // Must come before ensure, which would take a released array for a missing one and store an
    // empty array over the earlier results.
    expand();
    ensure().append(copy);
    _size = static_cast<uint32_t>(_array.size());
    ++_appended;
    _delivered = false;
}

void Results::succeed(const Norvander::JSON::Value &success, bool dsn)
{
    Norvander::JSON::Value shared = success;
    // The handle is shared, so the number shows in the caller's value too.
    shared.set("attempt", Norvander::JSON::Value(_attempt));
    expand();
    ensure().append(shared);
    _size = static_cast<uint32_t>(_array.size());
    ++_appended;
    _delivered = true;
    _relayed = dsn;
}

} // namespace Email
