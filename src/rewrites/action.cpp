/*
 * Turns a stored rewrite row into an immutable action and applies it to messages. action() parses
 * the row's value and picks the class by keyword; the constructor decodes what it needs, so that
 * apply() only has to change the message. Depending on the kind, that change goes to the sending
 * IPs, the smarthost, the record or the next attempt. Only a failure, a positive delay or a patch
 * that could not be applied returns true and so takes the message out of delivery.
 */
#include "rewrites/action.h"

#include "email/message.h"
#include "sql/row.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Rewrites
{

namespace
{

/// A string's characters, the JSON text of any other value; nothing for a missing member or null.
std::string text(const Norvander::JSON::Value &value)
{
    // The empty string stands for "not given": range() then uses its default and SetPoolAction
    // refuses the row.
    if (value.type() == fjson_type_null) return {};
    // Built with the size, so a zero byte inside the string does not cut it short.
    if (value.type() == fjson_type_string) return std::string(value.c_str(), value.size());
    return value.c_str();
}

/// The value itself when it is a string, else the text of its member.
std::string text(const Norvander::JSON::Value &value, const char *member)
{
    return value.type() == fjson_type_string ? text(value) : text(value[member]);
}

Norvander::Dns::IpRange range(const Norvander::JSON::Value &value)
{
    std::string written = text(value, "iprange");
    // every IPv4 address: what the console writes for "all of them"
    if (written.empty() || written == "0.0.0.0") written = "0.0.0.1/0";
    return Norvander::Dns::IpRange(written.data(), written.size());
}

// Built on the first call and then shared; initialisation of a local static is thread-safe, which
// matters as actions run on several threads. The 9 is the length of the literal and must change
// with it.
const Norvander::Dns::IpRange &ipv4()
{
    static const Norvander::Dns::IpRange all("0.0.0.1/0", 9);
    return all;
}

// A string counts up to its first character that is no part of a number: "90s" gives 90 and "soon"
// gives 0, which DelayAction treats as no delay.
double seconds(const Norvander::JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
        return value.boolean() ? 1 : 0;
    case fjson_type_double:
    case fjson_type_int:
        return value.decimal();
    case fjson_type_string:
        return strtod(value.c_str(), nullptr);
    default:
        return 0;
    }
}

// JSON values are shared handles, so treat the result as the record's own array: the tag actions
// build a new array and store that instead of editing this one.
Norvander::JSON::Value tags(const std::shared_ptr<Email::Message> &message)
{
    return message->record.value()["tags"];
}

// Gives every kind one function signature, as a constructor's address cannot be stored in the
// table of action(). Each kind therefore needs a (row, value) constructor, even one that ignores
// the value.
template <typename Kind>
std::shared_ptr<const Action> make(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
{
    return std::make_shared<const Kind>(row, value);
}

} // namespace

// The window is only stored here. No apply() looks at it, so the caller has to compare the time
// before applying.
Action::Action(const Norvander::Sql::Row &row)
    : _begin(static_cast<long>(row["begin"])), _until(static_cast<long>(row["until"]))
{
}

AddIpAction::AddIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _addresses(text(value, "ipaddress"))
{
}

bool AddIpAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    for (const auto &address : _addresses)
        message->ips.add(address);
    return false;
}

SetIpAction::SetIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _addresses(text(value, "ipaddress"))
{
}

bool SetIpAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    // Removal must come first, or it would also delete the IPv4 addresses just added. IPv6
    // addresses in the list join those already there.
    message->ips.remove(ipv4());
    for (const auto &address : _addresses)
        message->ips.add(address);
    return false;
}

RemoveIpAction::RemoveIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _range(range(value))
{
}

bool RemoveIpAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->ips.remove(_range);
    return false;
}

SmarthostAction::SmarthostAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _value(value)
{
}

bool SmarthostAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    // a copy of its own: the SMTP client reads (and may serialise) it on a worker while other threads hold theirs
    message->smarthost.assign(_value.clone(true));
    return false;
}

// Only the member "pool" is read, without the bare-string form that the address actions accept. A
// number is taken as its text, so 12 names the pool "12".
SetPoolAction::SetPoolAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _pool(text(value["pool"]))
{
    // Refused while the action is built, so no message can be given an empty pool name.
    if (_pool.empty()) throw std::runtime_error("pool name cannot be empty");
}

bool SetPoolAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->record.set("pool", Norvander::JSON::Value(_pool));
    return false;
}

bool UnsetPoolAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->record.set("pool", Norvander::JSON::Value());
    return false;
}

AddTagAction::AddTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _tag(text(value["tag"]))
{
}

// Adding "c" to ["a","b"] stores ["a","b","c"]; adding "b" returns before the record is touched. A
// "tags" value that is no array is dropped, leaving just the new tag.
bool AddTagAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    Norvander::JSON::Value current = tags(message);
    Norvander::JSON::Value result(fjson_type_array);
    if (current.type() == fjson_type_array)
    {
        for (size_t i = 0; i < current.size(); ++i)
        {
            Norvander::JSON::Value tag = current.get(static_cast<int>(i));
            // Sizes are compared first so that memcmp() stays within both texts. Only strings can
            // match: the number 5 is not the tag "5".
            if (tag.type() == fjson_type_string && tag.size() == _tag.size() &&
                memcmp(tag.c_str(), _tag.data(), _tag.size()) == 0)
                return false;
        }
        // A deep copy, because appending to the shared array would change it for every holder.
        result = current.clone(true);
    }
    result.append(Norvander::JSON::Value(_tag));
    message->record.set("tags", result);
    return false;
}

RemoveTagAction::RemoveTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _tag(text(value["tag"]))
{
}

// Collects copies of the tags that stay: removing "a" from ["a","b","a"] stores ["b"]. Removing
// the last tag leaves an empty array, not a missing member. Elements that are no strings are kept.
bool RemoveTagAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    Norvander::JSON::Value current = tags(message);
    if (current.type() != fjson_type_array) return false;
    Norvander::JSON::Value result(fjson_type_array);
    for (size_t i = 0; i < current.size(); ++i)
    {
        Norvander::JSON::Value tag = current.get(static_cast<int>(i));
        bool equal = tag.type() == fjson_type_string && tag.size() == _tag.size() &&
                     memcmp(tag.c_str(), _tag.data(), _tag.size()) == 0;
        if (!equal) result.append(tag.clone(true));
    }
    message->record.set("tags", result);
    return false;
}

bool FailAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->nextattempt.fail();
    return true;
}

DelayAction::DelayAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _delay(seconds(value["delay"]))
{
}

// The test is written as !(x > 0) because it also catches NaN, which strtod() returns for "nan"
// and which x <= 0 would let through.
bool DelayAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    // not a delay at all: the message goes on unchanged rather than failing for want of a next attempt
    if (!(_delay > 0)) return false;
    message->nextattempt.delay(_delay);
    return true;
}

// The path is parsed once here, so a malformed pointer stops the action from being built instead
// of failing on each message.
SetJsonPropertyAction::SetJsonPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _path(text(value["path"])), _value(value["value"])
{
}

bool SetJsonPropertyAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->record.set(_path, _value);
    return false;
}

UnsetJsonPropertyAction::UnsetJsonPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _path(text(value["path"]))
{
}

bool UnsetJsonPropertyAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    message->record.remove(_path);
    return false;
}

PatchJsonAction::PatchJsonAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value)
    : Action(row), _patch(value["patch"])
{
}

bool PatchJsonAction::apply(const std::shared_ptr<Email::Message> &message) const
{
    // The negation turns the patch's success into "carry on". A message that cannot take the patch
    // leaves delivery rather than going out without the change.
    return !message->record.patch(_patch);
}

std::shared_ptr<const Action> action(const Norvander::Sql::Row &row)
{
    using Factory = std::shared_ptr<const Action> (*)(const Norvander::Sql::Row &, const Norvander::JSON::Value &);
    // A new kind needs a line here besides its class. Keywords are compared exactly, including
    // case, and the first match wins.
    static const std::pair<const char *, Factory> kinds[] = {
        {"setjsonproperty", make<SetJsonPropertyAction>},
        {"unsetjsonproperty", make<UnsetJsonPropertyAction>},
        {"addip", make<AddIpAction>},
        {"removeip", make<RemoveIpAction>},
        {"setip", make<SetIpAction>},
        {"smarthost", make<SmarthostAction>},
        {"setpool", make<SetPoolAction>},
        {"unsetpool", make<UnsetPoolAction>},
        {"addtag", make<AddTagAction>},
        {"removetag", make<RemoveTagAction>},
        {"fail", make<FailAction>},
        {"delay", make<DelayAction>},
        {"patchjson", make<PatchJsonAction>},
    };
    std::string keyword = row["action"].str();
    // The temporary string lives until the end of this statement, so the pointer stays valid while
    // parse() reads it.
    Norvander::JSON::Value value = Norvander::JSON::parse(row["value"].str().c_str());
    for (const auto &[name, factory] : kinds)
        if (keyword == name) return factory(row, value);
    throw std::range_error("no matching class type found");
}

} // namespace Rewrites
