#include "result/base.h"

#include "capacity/flags.h"
#include "foundation/toolbox/datetime.h"
#include "foundation/toolbox/utf8.h"
#include "result/connection.h"
#include "result/extended.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Result
{

namespace
{
using Norvander::JSON::Value;

Value address(const Norvander::Dns::IpAddress &ip)
{
    // Printable throws the strerror text when inet_ntop fails; the half-built result then releases its object.
    return Value(DNS::Printable(ip).data());
}

bool unset(const Norvander::Dns::IpAddress &ip)
{
    return std::all_of(ip.data(), ip.data() + ip.size(), [](unsigned char byte) { return byte == 0; });
}

template <typename Enum> Enum lookup(const Value &json, const char *member, const char *const *table, Enum fallback)
{
    const char *text = json.contains(member) ? json.get(member).c_str() : nullptr;
    if (text == nullptr) return fallback;
    for (int i = 0; table[i] != nullptr; ++i)
        if (strcmp(table[i], text) == 0) return static_cast<Enum>(i);
    return fallback;
}

double stored(const Value &json)
{
    Value time = json.get("time");
    if (time.type() == fjson_type_null) return 0.0;
    return Norvander::Toolbox::DateTime(time.c_str()).time();
}

bool among(State state, std::initializer_list<State> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

/// A text the receiving server sent (its reply, the name in its greeting) is bytes, and a record must be UTF-8:
/// every copy of the result (records, retries, notifications, the attempt log) then reads the same valid text.
Value remote(std::string_view text)
{
    // nearly every reply is well-formed already: it goes in without a repaired copy
    if (!text.empty() && Norvander::Toolbox::utf8Step(text).invalid.empty()) return Value(text.data(), text.size());
    return Value(Norvander::Toolbox::validUtf8(text));
}
} // namespace

Extended::Extended(const char *reply, size_t size) : description(reply), length(size)
{
    auto digit = [reply](size_t i) { return isdigit(static_cast<unsigned char>(reply[i])) != 0; };
    if (size > 5 && digit(0) && reply[1] == '.' && digit(2) && reply[3] == '.' && digit(4) &&
        isspace(static_cast<unsigned char>(reply[5])) != 0)
    {
        status.assign(reply, 5);
        description = reply + 6;
        length = size - 6;
    }
}

Base::Base(State state, Type type, double time) : Value(fjson_type_object), _state(state), _type(type), _time(time)
{
    set("state", Value(states[static_cast<int>(state)]));
    set("result", Value(types[static_cast<int>(type)]));
    Norvander::Toolbox::DateTime date(time);
    set("time", Value(date.sql()));
}

Base::Base(State state, Type type, double time, const Extended &extended) : Base(state, type, time)
{
    status(extended);
}

Base::Base(State state, Type type, double time, unsigned code, const Extended &extended)
    : Base(state, type, time, extended)
{
    set("code", Value(code));
}

Base::Base(State state, Type type, double time, const Value &code, const Value &status, const Value &description,
           const Norvander::Dns::IpAddress &local)
    : Base(state, type, time)
{
    // Copies, so that editing this result never changes the forced error it came from.
    set("code", code.clone(true));
    set("status", status.clone(true));
    set("description", description.clone(true));
    if (!unset(local)) set("from", address(local));
}

Base::Base(State state, Type type, double time, const Norvander::Dns::IpAddress &from,
           const Norvander::Dns::IpAddress &to, const Value &authentication, const Value &cipher,
           const Value &certificate)
    : Base(state, type, time)
{
    set("from", address(from));
    set("to", address(to));
    if (authentication.type() != fjson_type_null) set("authentication", authentication);
    if (cipher.type() != fjson_type_null) set("cipher", cipher);
    if (certificate.type() != fjson_type_null) set("certificate", certificate);
}

Base::Base(State state, Type type, const Connection &connection)
    : Base(state, type, connection.now(), connection.from(), connection.to(), connection.authentication(),
           connection.cipher(), connection.certificate())
{
    pipe(connection);
}

Base::Base(State state, Type type, const Connection &connection, const Extended &extended)
    : Base(state, type, connection)
{
    status(extended);
}

Base::Base(State state, Type type, const Connection &connection, const std::string &mta, const char *reply,
           size_t length)
    : Base(state, type, connection, Extended(reply, length))
{
    set("mta", remote(mta));
}

Base::Base(State state, Type type, const Connection &connection, const std::string &mta, unsigned code,
           const char *reply, size_t length)
    : Base(state, type, connection, mta, reply, length)
{
    set("code", Value(code));
}

Base::Base(State state, Type type, const Connection &connection, const std::string &mta) : Base(state, type, connection)
{
    set("mta", remote(mta));
}

Base::Base(const Value &json)
    : Value(json), _state(lookup(json, "state", states, State::Unknown)),
      _type(lookup(json, "result", types, Type::Invalid)), _time(stored(json))
{
}

void Base::status(const Extended &extended)
{
    if (!extended.status.empty()) set("status", Value(extended.status));
    set("description",
        extended.description == nullptr ? Value() : remote(std::string_view(extended.description, extended.length)));
}

void Base::pipe(const Connection &connection)
{
    set("messages", Value(connection.messages()));
    Value sent(fjson_type_object);
    sent.set("connection", Value(connection.bytes()));
    if (connection.dataBytes() != 0) sent.set("data", Value(connection.dataBytes()));
    set("sent", sent);
}

bool Base::overridden(const char *member, bool &answer) const
{
    if (type() != fjson_type_object || !contains(member)) return false;
    answer = get(member).boolean();
    return true;
}

bool Base::code(int64_t &result) const
{
    Value member = get("code");
    switch (member.type())
    {
    case fjson_type_int:
    case fjson_type_double:
        result = member.numeric();
        return true;
    case fjson_type_string:
        result = strtol(member.c_str(), nullptr, 10);
        return true;
    default:
        return false;
    }
}

bool Base::individual() const
{
    bool answer;
    if (overridden("individual", answer)) return answer;
    if (_type == Type::Accepted) return true;
    return !among(_state, {State::Dns, State::Bind, State::Connect, State::Handshake, State::Intro, State::Ehlo,
                           State::Helo, State::Starttls});
}

bool Base::strange(bool proxy) const
{
    bool answer;
    if (overridden("strange", answer)) return answer;
    if (_type == Type::Accepted) return false;
    if (among(_state, {State::Storage, State::Connect, State::Responsive, State::Personalize})) return false;
    switch (_type)
    {
    case Type::Timeout:
    case Type::Invalid:
        return true;
    case Type::Lost:
        // Through a proxy the greeting is where a refused connection shows.
        if (_state == State::Intro && proxy) return false;
        return !among(_state, {State::Rset, State::Close});
    default:
        return false;
    }
}

bool Base::greylisted(const Capacity::Flags &flags) const
{
    bool answer;
    if (overridden("greylisted", answer)) return answer;
    if (_type != Type::Error) return false;
    int64_t number;
    if (!code(number) || number < 400 || number > 499) return false;
    if (flags.value(Capacity::Flags::INTRO_ERROR) != 0 && !individual()) return false;
    auto present = [this](const char *member) { return contains(member) && get(member).type() != fjson_type_null; };
    return present("from") && present("to");
}

bool Base::fatal(const Capacity::Flags &flags) const
{
    bool answer;
    if (overridden("fatal", answer)) return answer;
    if (_type == Type::Accepted) return false;
    // A 4xx answer says "try again later", whatever the state it came in and whether it counts as greylisting.
    int64_t number;
    if (code(number) && number >= 400 && number <= 499) return false;
    if (among(_state, {State::Process, State::Storage, State::Personalize, State::Bind})) return true;
    if (_state == State::Dns && _type == Type::Error) return true;
    if (greylisted(flags)) return false;
    return _type == Type::Error;
}

} // namespace Result
