#pragma once
#include "config/ipaddresses.h"
#include "dns/iprange.h"
#include "foundation/json/patch.h"
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Email
{
class Message;
}
namespace Norvander::Httpd
{
class Variables;
}
namespace Norvander::Sql
{
class Row;
}

namespace Rewrites
{

/**
 * One change a trigger makes to a message, inside the action's own time window. Immutable once built and applied
 * by several threads at once to different messages; `apply` never throws on message content. True from `apply`
 * asks the caller to take the message out of delivery.
 */
class Action
{
public:
    /// Reads "begin" and "until" (0: open).
    explicit Action(const Norvander::Sql::Row &row);
    virtual ~Action() = default;
    virtual bool apply(const std::shared_ptr<Email::Message> &message) const = 0;

    int64_t begin() const { return _begin; }
    int64_t until() const { return _until; }

private:
    int64_t _begin;
    int64_t _until;
};

/// Adds sending IPs.
class AddIpAction : public Action
{
public:
    /// A string, or "ipaddress": numeric addresses split at ";" and ","; throws for any other piece.
    AddIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    IpAddresses _addresses;
};

/// Replaces the IPv4 sending IPs; IPv6 ones stay.
class SetIpAction : public Action
{
public:
    SetIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    IpAddresses _addresses;
};

/// Removes the sending IPs in a range; no range, an empty one or "0.0.0.0" is every IPv4 address.
class RemoveIpAction : public Action
{
public:
    RemoveIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    Norvander::Dns::IpRange _range;
};

/// Sends through another smarthost; the record itself is not changed.
class SmarthostAction : public Action
{
public:
    SmarthostAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    Norvander::JSON::Value _value;
};

class SetPoolAction : public Action
{
public:
    /// Throws "pool name cannot be empty".
    SetPoolAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
    /// The console's form: {"pool": name} for a name that a pool may have, else null.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

private:
    std::string _pool;
};

/// "pool" becomes null; the member stays.
class UnsetPoolAction : public Action
{
public:
    UnsetPoolAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &) : Action(row) {}
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
};

/// Once: a tag already there is not added again; "tags" that is no array becomes one.
class AddTagAction : public Action
{
public:
    AddTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    std::string _tag;
};

/// Every occurrence; nothing when "tags" is no array.
class RemoveTagAction : public Action
{
public:
    RemoveTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    std::string _tag;
};

/// No next attempt: the message fails for good. Always true.
class FailAction : public Action
{
public:
    FailAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &) : Action(row) {}
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
};

/// The next attempt after the delay (wall clock, UTC); a delay of 0 or less changes nothing and returns false.
class DelayAction : public Action
{
public:
    /// "delay": a number, a boolean as 1 or 0, a string as a decimal number; anything else 0.
    DelayAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
    double delay() const { return _delay; }

private:
    double _delay;
};

/// Sets the value at "path", making the containers on the way.
class SetJsonPropertyAction : public Action
{
public:
    /// Throws "Invalid JSON pointer".
    SetJsonPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
    /// The console's form: {"path", "value"} for a pointer and one whole JSON text, else null (also when either
    /// variable is missing).
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

private:
    Norvander::JSON::Pointer _path;
    Norvander::JSON::Value _value;
};

class UnsetJsonPropertyAction : public Action
{
public:
    UnsetJsonPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;

private:
    Norvander::JSON::Pointer _path;
};

/// A JSON Patch, all or nothing; true when it could not be applied.
class PatchJsonAction : public Action
{
public:
    /// Throws "not a valid json patch" and the errors of a bad operation.
    PatchJsonAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    bool apply(const std::shared_ptr<Email::Message> &message) const override;
    /// The console's form: {"patch": array} when every element is an operation, else null.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

private:
    Norvander::JSON::Patch _patch;
};

/// The action of a stored row ("action", "value", "begin", "until"); throws "no matching class type found" for an
/// unknown keyword and the kind's errors for a bad value.
std::shared_ptr<const Action> action(const Norvander::Sql::Row &row);

} // namespace Rewrites
