#pragma once
/*
 * The actions of response rules: what a rule does to a message, to the failure
 * it got, to the message's next attempt and, through the delivery state's saver,
 * to the suppressions and pauses of the settings database.
 *
 * Each action is one `response_actions` row, built on the loader thread with its
 * parameters parsed once; a constructor throws on a parameter it cannot use, and
 * the loader then leaves the row out. Afterwards an action never changes and is
 * shared by every pattern and composite that names it, so `apply` runs on several
 * SMTP workers and the main loop at once: it keeps no state, copies every value it
 * stores into a message or result, and never throws. What it changes (the message,
 * the result, the next attempt) belongs to the caller for the duration of the call.
 *
 * Two walks call them: the five-argument one for the message that got the answer
 * (the result is the failure's own JSON, later published and logged), the
 * four-argument one for messages that inherit a kept failure. An action that only
 * acts on the message implements the four-argument form, which the five-argument
 * walk reaches through the base; one that needs the result does nothing for the
 * inheriting messages.
 */
#include "dns/iprange.h"
#include "foundation/json/patch.h"
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <memory>
#include <string>
#include <vector>

namespace Database
{
class Saver;
}

namespace Email
{
class NextAttempt;
}

namespace Norvander::Httpd
{
class Variables;
}

namespace Norvander::Sql
{
class Row;
}

namespace Result
{
class Base;
}

namespace Responses
{

class Settings;

class Action
{
public:
    /// id, name and keyword of the row.
    explicit Action(const Norvander::Sql::Row &row);
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;
    virtual ~Action() = default;

    /// The message that got the answer; by default the four-argument form.
    virtual void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                       Norvander::JSON::Value &message, Norvander::JSON::Value &result) const;
    /// A message that inherits a kept failure; by default nothing.
    virtual void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
                       Norvander::JSON::Value &message) const;

    int id() const { return _id; }
    const std::string &name() const { return _name; }
    /// The kind keyword.
    const std::string &action() const { return _action; }

private:
    int _id;
    std::string _name;
    std::string _action;
};

/**
 * The parsed `value` of a row and the row, to the kind that the keyword names
 * (compared exactly); null for any other keyword. Throws what the kind's
 * constructor throws.
 */
std::shared_ptr<Action> build(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);

class SetResultPropertyAction : public Action
{
public:
    /// "property" (a path whose first part must name a member) and "value".
    SetResultPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;

private:
    Norvander::JSON::Pointer _path;
    Norvander::JSON::Value _value;
};

class UnsetResultPropertyAction : public Action
{
public:
    UnsetResultPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;

private:
    Norvander::JSON::Pointer _path;
};

class SetPropertyAction : public Action
{
public:
    /// As the result's form, on the message.
    SetPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    Norvander::JSON::Pointer _path;
    Norvander::JSON::Value _value;
};

class UnsetPropertyAction : public Action
{
public:
    UnsetPropertyAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    Norvander::JSON::Pointer _path;
};

class PatchAction : public Action
{
public:
    /// "patch": throws "not a valid json patch" or the bad operation's error.
    PatchAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form: {"patch": array} when every element is an operation, else null.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    Norvander::JSON::Patch _patch;
};

class PatchResultAction : public Action
{
public:
    PatchResultAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// As the message's patch.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;

private:
    Norvander::JSON::Patch _patch;
};

class AddIpAction : public Action
{
public:
    /// A string, or "ipaddress": numeric addresses split at "," and ";"; throws on any other entry.
    AddIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    /// Canonical texts, in the configured order.
    std::vector<std::string> _addresses;
};

class RemoveIpAction : public Action
{
public:
    /// A string, or "iprange": an address with an optional prefix length; nothing or "0.0.0.0" is all of IPv4.
    RemoveIpAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    Norvander::Dns::IpRange _range;
};

class AddTagAction : public Action
{
public:
    AddTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    std::string _tag;
};

class RemoveTagAction : public Action
{
public:
    RemoveTagAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    std::string _tag;
};

/**
 * A next attempt after "delay" seconds from the failure's time (a time it cannot
 * read counts as now), optionally bound to the failure's sending and remote IP.
 * A binding whose address the result lacks or cannot be read is skipped.
 */
class RetryAction : public Action
{
public:
    RetryAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form; throws "delay cannot be negative" unless the delay is a whole number above 0.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    /// The delay from the result's own "time", then the bindings.
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;
    /// The delay alone from the kept failure's time, unless reserved for the message that got the answer.
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    void delay(Email::NextAttempt &next, const Norvander::JSON::Value &result) const;

    bool _bindSourceIp;
    bool _bindTargetIp;
    double _delay;
    bool _individual;
};

class FailAction : public Action
{
public:
    explicit FailAction(const Norvander::Sql::Row &row);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;
};

class SetPoolAction : public Action
{
public:
    /// "pool"; throws "pool name cannot be empty".
    SetPoolAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form: {"pool": name} for a name that a pool may have, else null.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    std::string _pool;
};

class UnsetPoolAction : public Action
{
public:
    explicit UnsetPoolAction(const Norvander::Sql::Row &row);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;
};

/**
 * Other actions by id, run in order with the same form and arguments. The loader
 * attaches the children once every action is built, and takes them away again
 * from a composite that reaches a cycle, before anyone else sees it.
 */
class CompositeAction : public Action
{
public:
    /// "ids": an array; anything else gives none.
    CompositeAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form; throws "ids are not valid" and "array must have purely numeric contents".
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

    const std::vector<unsigned int> &ids() const { return _ids; }
    const std::vector<std::shared_ptr<Action>> &children() const { return _children; }

    /// Loader only: the actions of the ids that the settings hold, in id-list order.
    void attach(const Settings &settings);
    /// Loader only: no children any more.
    void detach() { _children.clear(); }

private:
    std::vector<unsigned int> _ids;
    std::vector<std::shared_ptr<Action>> _children;
};

/// Fails the message for good and, when it has a recipient, adds the recipient to the suppressions.
class AddSuppressionAction : public Action
{
public:
    AddSuppressionAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form: "code", "extended" and "description" as sent; never throws.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message) const override;

private:
    int _code;
    std::string _extended;
    std::string _description;
};

/**
 * A pause from the failure's sending IP, towards its remote IP, or both, for
 * "expire" seconds from the failure's time. A side it names that the result lacks
 * skips the pause: an empty side would pause more than the rule names.
 */
class PauseAction : public Action
{
public:
    /// Throws "Source and target cannot both be false": such a pause would stop all delivery.
    PauseAction(const Norvander::Sql::Row &row, const Norvander::JSON::Value &value);
    /// The console's form, its texts as sent; throws "Source and target cannot both be false" and "Expire cannot
    /// be negative".
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);
    using Action::apply;
    void apply(Database::Saver *saver, const Result::Base &failure, Email::NextAttempt &next,
               Norvander::JSON::Value &message, Norvander::JSON::Value &result) const override;

private:
    bool _source;
    bool _target;
    bool _cluster;
    long _expire;
};

} // namespace Responses
