#pragma once
/*
 * Delivery results (namespace `Result`): the outcome of one step in the
 * delivery of an outgoing message, which is appended to its record, published
 * to the success and failure queues, logged and shown in console events.
 *
 * A result is itself its JSON object (a shared handle: copies share the
 * object), with the state, type and time as typed fields beside it. It is built
 * and, by response rules, edited on one thread; a pipe's failure is then shared
 * with the main loop and only read there. The members "individual", "strange",
 * "greylisted", "fatal" and "fallback", when a response rule has stored them,
 * override the answers derived from state, type and code. The receiving server's texts ("description", "mta") are
 * stored as UTF-8, with U+FFFD for each ill-formed sequence, so that every record that copies them stays valid JSON.
 *
 * Delivery results (namespace `Result`): `Base`, itself the result's `Norvander::JSON::Value` (members in a fixed
 * order per constructor) with state, type and time beside it; `Success`, `Error` (abstract `fatal()`), `Untried`,
 * `Failure` (its own copies of the address pair and the capacity flags, so a failure shared with the main loop may
 * outlive its connection), `Extended` (reply text split into enhanced status and description); the tables `states`,
 * `types`, `internals` (28 internal errors); the rules `individual`, `strange`, `greylisted`, `fatal`, `fallback`,
 * overridden by members that response rules store; pipe results read the connection through the read-only view
 * `Result::Connection` (time, addresses, login record, cipher and certificate JSON, counts, capacity flags), built
 * on the SMTP worker and then only read.
 *
 * It links: capacity, dns, foundation_json, foundation_toolbox.
 */
#include "dns/ipaddress.h"
#include "foundation/json/value.h"
#include "result/state.h"
#include "result/type.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Capacity
{
class Flags;
}

namespace Result
{

class Connection;
class Extended;

class Base : public Norvander::JSON::Value
{
public:
    /// "state", "result", "time".
    Base(State state, Type type, double time);
    /// Then "status" (unless empty) and "description" (null without text).
    Base(State state, Type type, double time, const Extended &extended);
    /// Then "code".
    Base(State state, Type type, double time, unsigned code, const Extended &extended);
    /// A forced error: "code", "status", "description" as the error holds them, then "from" unless local is unset.
    Base(State state, Type type, double time, const Norvander::JSON::Value &code, const Norvander::JSON::Value &status,
         const Norvander::JSON::Value &description, const Norvander::Dns::IpAddress &local);
    /// "from", "to", then "authentication", "cipher", "certificate" where not null (shared, not copied).
    Base(State state, Type type, double time, const Norvander::Dns::IpAddress &from,
         const Norvander::Dns::IpAddress &to, const Norvander::JSON::Value &authentication,
         const Norvander::JSON::Value &cipher, const Norvander::JSON::Value &certificate);
    /// At the connection's time, with its addresses and TLS facts, then "messages" and "sent".
    Base(State state, Type type, const Connection &connection);
    Base(State state, Type type, const Connection &connection, const Extended &extended);
    /// The reply text is split into status and description; then "mta".
    Base(State state, Type type, const Connection &connection, const std::string &mta, const char *reply,
         size_t length);
    /// Then "code".
    Base(State state, Type type, const Connection &connection, const std::string &mta, unsigned code, const char *reply,
         size_t length);
    /// "mta" without status or description.
    Base(State state, Type type, const Connection &connection, const std::string &mta);
    /// A stored result, shared: unknown names read as "unknown" and "invalid", an unreadable time as now.
    explicit Base(const Norvander::JSON::Value &json);
    virtual ~Base() = default;

    State state() const { return _state; }
    /// The type (the JSON member "result"); type() stays the JSON value's kind.
    Type result() const { return _type; }
    double time() const { return _time; }

    /// Concerns this message alone, not the connection or the destination.
    bool individual() const;
    /// Unexpected for its step; `proxy`: the sending MTA reaches servers through a proxy.
    bool strange(bool proxy) const;
    bool greylisted(const Capacity::Flags &flags) const;
    /// Permanent.
    bool fatal(const Capacity::Flags &flags) const;

protected:
    /// The override member's truth when the member is there.
    bool overridden(const char *name, bool &answer) const;
    /// "code" as a number: integers, doubles truncated, strings by their leading digits; false when none.
    bool code(int64_t &code) const;

private:
    void status(const Extended &extended);
    void pipe(const Connection &connection);

    State _state;
    Type _type;
    double _time;
};

} // namespace Result
