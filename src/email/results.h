#pragma once
#include "dns/ipaddress.h"
#include "email/hash.h"
#include "email/record.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Email
{

/**
 * The pairs of local and remote address that the current attempt has tried,
 * sorted (local address first, then remote, each by family and bytes) with
 * duplicates kept, and a hash of the whole list, so that two lists of the same
 * pairs compare by hash whatever order they were tried in.
 */
class Attempts final
{
public:
    using Attempt = std::pair<Norvander::Dns::IpAddress, Norvander::Dns::IpAddress>;

    Attempts() = default;

    /// Inserts in order and hashes the list again from the start.
    void add(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote);
    bool contains(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote) const;

    const std::vector<Attempt> &list() const { return _list; }
    size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }
    const Hash &hash() const { return _hash; }

private:
    std::vector<Attempt> _list;
    Hash _hash;
};

/**
 * The "results" array of a message's record with the attempt number and what
 * this consumption of the message has tried and appended. The array lives in
 * the record (the handle shares it), so results appended here travel with the
 * record when it is published again, and the next consumption reads the
 * attempt number back from the last of them.
 */
class Results final
{
public:
    /// A missing or non-array member is replaced by a new array, directly in the record (never undone).
    Results(Norvander::JSON::Value &record, const char *key);
    /// The same over a message's record, which is parsed again first whenever the array is needed.
    Results(Record &record, const char *key) : Results(record.document(), key) { _source = &record; }
    Results(const Results &) = delete;
    Results &operator=(const Results &) = delete;

    /**
     * Collects the pairs that results of the current attempt, stamped at or after `since`, already tried: the
     * message continues that attempt. Without any such pair a new attempt starts.
     */
    void update(double since);
    /// Appends a deep copy of the result, stamped with the attempt number.
    void add(const Norvander::JSON::Value &result);
    /// Appends the success itself (shared, not copied), stamped; `dsn`: the receiving server took the DSN request.
    void succeed(const Norvander::JSON::Value &success, bool dsn);
    /// The message starts a new attempt without looking at its results.
    void advance() { ++_attempt; }
    /// A pair of addresses this attempt tried.
    void tried(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote)
    {
        _attempts.add(local, remote);
    }

    const Norvander::JSON::Value &array() const
    {
        expand();
        return _array;
    }
    /// The number of results in the array, known also while the record is held as text.
    size_t size() const { return _size; }
    int64_t attempt() const { return _attempt; }
    bool delivered() const { return _delivered; }
    bool relayed() const { return _relayed; }
    uint64_t appended() const { return _appended; }
    const Attempts &attempts() const { return _attempts; }

    /// The record goes to text: the array with it.
    void release() { _array = Norvander::JSON::Value(); }
    /// The record was parsed again.
    void rebind() { _array = _record[_key]; }

private:
    /// The array again, when someone stored something else under the key.
    Norvander::JSON::Value &ensure();
    void expand() const
    {
        if (_source != nullptr) _source->document();
    }

    Norvander::JSON::Value &_record;
    const char *_key;
    Norvander::JSON::Value _array;
    const Record *_source = nullptr;
    int64_t _attempt = 0;
    uint64_t _appended = 0;
    uint32_t _size = 0;
    bool _delivered = false;
    bool _relayed = false;
    Attempts _attempts;
};

} // namespace Email
