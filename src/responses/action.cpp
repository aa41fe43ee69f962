/*
 * Turns stored rule rows into action objects and runs them on a failed delivery. build looks the
 * row's keyword up in a table of constructors, and each constructor parses its parameters through
 * the helpers at the top, throwing on those it refuses. Later, apply changes the caller's message,
 * result or next attempt, or writes through the saver when there is one. The five-argument apply
 * falls back to the four-argument one, so a kind overrides the form whose arguments it needs.
 * Composites must have their children attached after all actions are built, and then pass each
 * call on to them in order.
 */
#include "responses/action.h"

#include "config/ipaddresses.h"
#include "database/saver.h"
#include "dns/ipaddress.h"
#include "email/jsonpath.h"
#include "email/nextattempt.h"
#include "foundation/toolbox/datetime.h"
#include "responses/settings.h"
#include "result/base.h"
#include "sql/row.h"
#include "web/form/boolean.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace Responses
{

namespace
{

using Norvander::JSON::Value;

/// A member as the stored settings mean it: a string as it is, anything else as JSON text, nothing as "null".
std::string text(const Value &value, const char *name)
{
    // A missing member comes back as the word null, not as an empty text; use optional where the
    // two must be told apart.
    return value.get(name).str();
}

/// Where a property text points: a JSON Pointer as written, else a dotted path ("a.b" is "/a/b", "" is "/").
Norvander::JSON::Pointer path(const std::string &property)
{
    return Email::JsonPath(property, true).pointer();
}

/**
 * A path that a set may use. Setting through a first part that indexes an array ("-", "0", "12") would turn
 * the whole message or result into an array and lose its members; an empty first part names no member.
 */
Norvander::JSON::Pointer settable(const std::string &property)
{
    // Only the first part is checked: "a.0" passes, while "0.a" and "-" throw because their first
    // part indexes an array. An empty property becomes "/", whose one part is empty, and throws
    // too.
    auto pointer = path(property);
    const auto &first = pointer.parts().front();
    if (first.token().empty() || first.container() == fjson_type_array)
        throw std::runtime_error("property " + property + " does not start with a member name");
    return pointer;
}

/// A number as it is, a boolean as 1 or 0, a string through its leading decimal number; anything else 0.
double seconds(const Value &value)
{
    // The type is tested first because only strings need the scan below; decimal covers all other
    // types.
    if (value.type() != fjson_type_string) return value.decimal();
    // Only digits with an optional fraction: strtod alone would also read hexadecimal, exponents, "inf" and "nan".
    const char *begin = value.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    // One optional sign is stepped over, then digits and a fraction. " -1.5e3" gives -1.5, "12abc"
    // gives 12, and "0x10" gives 0 because the scan stops at the x. A text without a number leaves
    // nothing to convert, which strtod reads as 0.
    const char *end = begin + (*begin == '-' || *begin == '+');
    while (std::isdigit(static_cast<unsigned char>(*end)))
        ++end;
    if (*end == '.')
        for (++end; std::isdigit(static_cast<unsigned char>(*end));)
            ++end;
    return std::strtod(std::string(begin, end).c_str(), nullptr);
}

/// The failure's time as its "time" member says, or now when there is none or it cannot be read.
double base(const Value &result)
{
    Value time = result.get("time");
    // A time that is no string is not converted: a numeric "time" counts as missing and the clock
    // is used.
    if (time.type() != fjson_type_string) return Norvander::Toolbox::DateTime().time();
    return Norvander::Toolbox::DateTime(time.c_str()).time();
}

/// A member that must be a numeric address; false when it is missing or is none.
bool address(const Value &result, const char *name, Norvander::Dns::IpAddress &address)
{
    Value member = result.get(name);
    if (member.type() != fjson_type_string) return false;
    try
    {
        // The output is assigned only when parsing succeeds, so callers may read it only after
        // true. The exception ends here because apply must not throw on a worker thread.
        address = Norvander::Dns::IpAddress(member.c_str(), false);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// The array member of the message, made (and the message made an object) when it is missing or no array.
Value array(Value &message, const char *name)
{
    Value member = message.get(name);
    if (member.type() == fjson_type_array) return member;
    // A member of another type is replaced, so its old content is lost. The new array is put into
    // the message before it is returned, and callers append to it afterwards: the returned value
    // and the member must stay the same array.
    member = Value(fjson_type_array);
    message.set(name, member);
    return member;
}

/// "ips" entries that are addresses inside the range; entries that are no address stay.
bool inside(const Norvander::Dns::IpRange &range, const Value &entry)
{
    if (entry.type() != fjson_type_string) return false;
    try
    {
        return range.contains(Norvander::Dns::IpAddress(entry.c_str(), false));
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// Removes every element for which `remove` holds, from the front.
void erase(Value &array, const std::function<bool(const Value &)> &remove)
{
    // The length is read again each round and the index moves only past a kept element, since a
    // removal shifts the rest down. Removing a and b from [a, b, c] deletes index 0 twice and
    // leaves [c].
    for (size_t i = 0; i < Norvander::JSON::function::array_length(array.object());)
    {
        if (remove(array.get(static_cast<int>(i))))
            Norvander::JSON::function::array_del_idx(array.object(), i);
        else
            ++i;
    }
}

/// A range text whose prefix length is digits that fit the address; the range type itself reads any suffix.
Norvander::Dns::IpRange range(std::string text)
{
    if (text.empty() || text == "0.0.0.0") text = "0.0.0.1/0";
    Norvander::Dns::IpRange result(text.data(), text.size());
    auto slash = text.find('/');
    if (slash == std::string::npos) return result;
    std::string prefix = text.substr(slash + 1);
    unsigned full = result.address().version() == 4 ? 32 : 128;
    if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(prefix) > full)
        throw std::runtime_error("invalid prefix length " + prefix);
    return result;
}

/// A member's text, empty when it is missing or null.
std::string optional(const Value &value, const char *name)
{
    Value member = value.get(name);
    // Null must be caught before str, which would turn it into the word null.
    return member.type() == fjson_type_null ? std::string() : member.str();
}

/// The parameter text of a kind that takes a string or an object with one member.
std::string parameter(const Value &value, const char *name)
{
    return value.type() == fjson_type_string ? value.str() : optional(value, name);
}

// Gives all kinds one function signature for the table. The choice is made at compile time: a kind
// without parameters, such as FailAction, has only the row constructor and its value is ignored.
template <typename Kind> std::shared_ptr<Action> make(const Norvander::Sql::Row &row, const Value &value)
{
    if constexpr (std::is_constructible_v<Kind, const Norvander::Sql::Row &, const Value &>)
        return std::make_shared<Kind>(row, value);
    else
        return std::make_shared<Kind>(row);
}

using Builder = std::shared_ptr<Action> (*)(const Norvander::Sql::Row &, const Value &);

// Built on the first call, which C++ makes thread-safe for a local static. A new kind needs an
// entry here, or build returns null for its rows.
const std::map<std::string, Builder> &builders()
{
    static const std::map<std::string, Builder> result = {
        {"setresultproperty", make<SetResultPropertyAction>},
        {"unsetresultproperty", make<UnsetResultPropertyAction>},
        {"setproperty", make<SetPropertyAction>},
        {"unsetproperty", make<UnsetPropertyAction>},
        {"patch", make<PatchAction>},
        {"patchresult", make<PatchResultAction>},
        {"addip", make<AddIpAction>},
        {"removeip", make<RemoveIpAction>},
        {"addtag", make<AddTagAction>},
        {"removetag", make<RemoveTagAction>},
        {"retry", make<RetryAction>},
        {"fail", make<FailAction>},
        {"setpool", make<SetPoolAction>},
        {"unsetpool", make<UnsetPoolAction>},
        {"composite", make<CompositeAction>},
        {"addsuppression", make<AddSuppressionAction>},
        {"pause", make<PauseAction>},
    };
    return result;
}

} // namespace

Action::Action(const Norvander::Sql::Row &row)
    : _id(static_cast<int>(row["id"])), _name(row["name"].str()), _action(row["action"].str())
{
}

// The call is virtual, so it lands in the kind's own four-argument override, and the result is
// dropped on the way.
void Action::apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next, Value &message,
                   Value &) const
{
    apply(saver, failure, next, message);
}

// Kinds that override only the five-argument form, such as the result setters, end here for an
// inheriting message and leave it as it is.
void Action::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &) const {}

std::shared_ptr<Action> build(const Norvander::Sql::Row &row, const Value &value)
{
    auto found = builders().find(row["action"].str());
    if (found == builders().end()) return nullptr;
    return found->second(row, value);
}

SetResultPropertyAction::SetResultPropertyAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _path(settable(text(value, "property"))), _value(value.get("value"))
{
}

void SetResultPropertyAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &,
                                    Value &result) const
{
    // A deep copy, because the action is shared between threads and rules: storing the value
    // itself would let a later change to this result alter the action for every other failure.
    result.set(_path, _value.clone(true));
}

// No settable check here: it guards against what storing through an array index does to the root,
// and a removal stores nothing.
UnsetResultPropertyAction::UnsetResultPropertyAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _path(path(text(value, "property")))
{
}

void UnsetResultPropertyAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &,
                                      Value &result) const
{
    result.remove(_path);
}

SetPropertyAction::SetPropertyAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _path(settable(text(value, "property"))), _value(value.get("value"))
{
}

void SetPropertyAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    // Copied for the same reason as in the result's form: the message may be changed further, the
    // action may not.
    message.set(_path, _value.clone(true));
}

UnsetPropertyAction::UnsetPropertyAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _path(path(text(value, "property")))
{
}

void UnsetPropertyAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    message.remove(_path);
}

PatchAction::PatchAction(const Norvander::Sql::Row &row, const Value &value) : Action(row), _patch(value.get("patch"))
{
}

void PatchAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    message.apply(_patch);
}

PatchResultAction::PatchResultAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _patch(value.get("patch"))
{
}

void PatchResultAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &,
                              Value &result) const
{
    result.apply(_patch);
}

AddIpAction::AddIpAction(const Norvander::Sql::Row &row, const Value &value) : Action(row)
{
    // Addresses are kept in canonical text because apply compares texts, not addresses. One
    // spelled differently in the message does not count as present.
    for (const auto &address : IpAddresses(parameter(value, "ipaddress")))
        _addresses.emplace_back(DNS::Printable(address).data());
}

void AddIpAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    Value ips = array(message, "ips");
    for (const auto &address : _addresses)
    {
        Value entry(address);
        // Each address is appended before the next is checked, so one configured twice is also
        // added once. Duplicates the message already had stay.
        if (!ips.contains(entry)) ips.append(entry);
    }
}

// An object without "iprange" gives an empty text, which range turns into all of IPv4: such a rule
// removes every IPv4 entry and keeps the IPv6 ones.
RemoveIpAction::RemoveIpAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _range(range(parameter(value, "iprange")))
{
}

void RemoveIpAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    Value ips = message.get("ips");
    // Unlike adding, removing creates no array. When every entry goes, an empty "ips" array stays
    // in the message.
    if (ips.type() != fjson_type_array) return;
    erase(ips, [this](const Value &entry) { return inside(_range, entry); });
}

AddTagAction::AddTagAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _tag(optional(value, "tag"))
{
}

void AddTagAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    Value tags = array(message, "tags");
    Value tag(_tag);
    if (!tags.contains(tag)) tags.append(tag);
}

RemoveTagAction::RemoveTagAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _tag(optional(value, "tag"))
{
}

void RemoveTagAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    Value tags = message.get("tags");
    if (tags.type() != fjson_type_array) return;
    Value tag(_tag);
    // Every equal entry goes, not just the first.
    erase(tags, [&tag](const Value &entry) { return entry.equals(tag); });
}

RetryAction::RetryAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _bindSourceIp(value.get("bind_source_ip").boolean()),
      _bindTargetIp(value.get("bind_target_ip").boolean()), _delay(seconds(value.get("delay"))),
      _individual(value.get("individual").boolean())
{
}

void RetryAction::delay(Email::NextAttempt &next, const Value &result) const
{
    // Zero, a negative delay and a text without a number all mean no delay. The next attempt is
    // then left untouched, so a time set by an earlier action survives.
    if (_delay <= 0) return;
    // A failure at 1000 with a delay of 90 gives 1090, however late this runs.
    next.time(base(result) + _delay);
    next.decide(Email::NextAttempt::Rewrite);
}

void RetryAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &next, Value &, Value &result) const
{
    delay(next, result);
    Norvander::Dns::IpAddress ip;
    // The flag is tested first, so an address is parsed only when a binding is wanted. Both blocks
    // can share ip because each reads it only after address has filled it.
    if (_bindSourceIp && address(result, "from", ip))
    {
        next.addresses(ip, Norvander::Dns::IpAddress());
        next.decide(Email::NextAttempt::Rewrite);
    }
    if (_bindTargetIp && address(result, "to", ip))
    {
        next.addresses(Norvander::Dns::IpAddress(), ip);
        next.decide(Email::NextAttempt::Rewrite);
    }
}

// With a kept failure at 1000 and a delay of 60, a message that inherits it at 1050 is due at
// 1060, not 1110. The bindings are not applied here.
void RetryAction::apply(Database::Saver *, const Result::Base &failure, Email::NextAttempt &next, Value &) const
{
    // The kept failure's own time: every message that inherits it gets the same next time.
    if (!_individual) delay(next, failure);
}

FailAction::FailAction(const Norvander::Sql::Row &row) : Action(row) {}

void FailAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &next, Value &) const
{
    next.fail();
}

SetPoolAction::SetPoolAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _pool(optional(value, "pool"))
{
    // Relies on optional giving an empty text for both a missing and a null pool; through text,
    // either would pass as a pool named null.
    if (_pool.empty()) throw std::runtime_error("pool name cannot be empty");
}

void SetPoolAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    message.set("pool", Value(_pool));
}

UnsetPoolAction::UnsetPoolAction(const Norvander::Sql::Row &row) : Action(row) {}

void UnsetPoolAction::apply(Database::Saver *, const Result::Base &, Email::NextAttempt &, Value &message) const
{
    message.remove("pool");
}

CompositeAction::CompositeAction(const Norvander::Sql::Row &row, const Value &value) : Action(row)
{
    Value ids = value.get("ids");
    if (ids.type() != fjson_type_array) return;
    // Order and repeats are kept, so an id listed twice runs its action twice.
    for (size_t i = 0, n = Norvander::JSON::function::array_length(ids.object()); i < n; ++i)
        _ids.push_back(static_cast<unsigned int>(ids.get(static_cast<int>(i)).numeric()));
}

// Clearing first keeps a repeated call from doubling the children. Ids the settings do not hold
// are skipped without an error. Children are shared pointers, so a composite that reached itself
// would recurse without end in apply and never be freed; that is why detach must break cycles
// before use.
void CompositeAction::attach(const Settings &settings)
{
    _children.clear();
    for (unsigned int id : _ids)
        if (auto child = settings.action(id)) _children.push_back(std::move(child));
}

// Overridden although the base has a default: that default would send the children into their
// four-argument form, and those that change the result would do nothing. Each child sees what the
// ones before it changed.
void CompositeAction::apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                            Value &message, Value &result) const
{
    for (const auto &child : _children)
        child->apply(saver, failure, next, message, result);
}

// Keeps to the four-argument form all the way down, also through nested composites.
void CompositeAction::apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                            Value &message) const
{
    for (const auto &child : _children)
        child->apply(saver, failure, next, message);
}

AddSuppressionAction::AddSuppressionAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _code(static_cast<int>(value.get("code").numeric())), _extended(text(value, "extended")),
      _description(text(value, "description"))
{
}

void AddSuppressionAction::apply(Database::Saver *saver, const Result::Base &, Email::NextAttempt &next,
                                 Value &message) const
{
    // Comes before the checks, so the message fails even without a saver or a usable recipient. As
    // this is the four-argument form, an inheriting message fails too and has its own recipient
    // suppressed.
    next.fail();
    Value recipient = message.get("recipient");
    if (saver == nullptr || recipient.type() != fjson_type_string || recipient.size() == 0) return;
    saver->suppress(recipient.c_str(), _code, _extended, _description);
}

// Reading through text makes a JSON true and the string "true" alike, and likewise 60 and "60".
// strtol stops at the first other character: "60s" is 60, and a missing "expire" is 0, a pause
// that ends at the failure's own time.
PauseAction::PauseAction(const Norvander::Sql::Row &row, const Value &value)
    : Action(row), _source(Web::Boolean(text(value, "source").c_str(), false)),
      _target(Web::Boolean(text(value, "target").c_str(), false)),
      _cluster(Web::Boolean(text(value, "cluster").c_str(), false)),
      _expire(std::strtol(text(value, "expire").c_str(), nullptr, 10))
{
    if (!_source && !_target) throw std::runtime_error("Source and target cannot both be false");
}

// Only the five-argument form is overridden, so messages that inherit the failure do not write the
// pause again.
void PauseAction::apply(Database::Saver *saver, const Result::Base &, Email::NextAttempt &, Value &,
                        Value &result) const
{
    if (saver == nullptr) return;
    std::string from, to;
    auto side = [&result](bool wanted, const char *name, std::string &text)
    {
        // A side that is not wanted succeeds and leaves its text empty; false means a wanted side
        // has no usable address.
        if (!wanted) return true;
        Value member = result.get(name);
        if (member.type() != fjson_type_string || member.size() == 0) return false;
        text = member.str();
        return true;
    };
    if (!side(_source, "from", from) || !side(_target, "to", to)) return;
    // The time is rounded down to whole seconds before the duration is added: a failure at 1000.9
    // with "expire" 60 ends at 1060.
    saver->pause(from, to, "", _cluster, static_cast<long>(std::floor(base(result))) + _expire);
}

} // namespace Responses
