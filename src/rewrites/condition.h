#pragma once
#include "email/jsonaddress.h"
#include "email/jsonpath.h"
#include "foundation/json/value.h"

#include <boost/regex.hpp>

#include <memory>
#include <string>
#include <vector>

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
class Connection;
}

namespace Rewrites
{

/**
 * One test of a rewrite trigger on a message: a JSON property of its record, its envelope sender or its subject.
 * Immutable once built, and evaluated by the consumer, the parking queues and the main loop at once; the message
 * belongs to the calling thread.
 */
class Condition
{
public:
    virtual bool matches(const std::shared_ptr<Email::Message> &message) const = 0;
    /// Whether it can be answered as soon as the message is consumed; false when it needs the loaded body.
    virtual bool simple() const { return true; }
    virtual ~Condition() = default;
};

/// A test of the property at a path of the record as the pass has edited it so far.
class PropertyCondition : public Condition
{
public:
    /// Reads "property" (pointer or dotted form); throws the path's exceptions.
    explicit PropertyCondition(const Norvander::JSON::Value &value);
    /// False for a property under "extracted", which exists only once the body was loaded.
    bool simple() const override;
    /**
     * The console's form: {"property": text} for a JSON Pointer of at least one part. Throws its "Invalid JSON
     * pointer" and "No fields to access.", and std::logic_error when the form has no "property".
     */
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

protected:
    Email::JsonPath _path;
};

/// Deeply equal to the stored value; a missing property equals null.
class PropertyEqualsCondition : public PropertyCondition
{
public:
    explicit PropertyEqualsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;
    /// The property's form with "value" read as JSON (null when it is none).
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

private:
    Norvander::JSON::Value _value;
};

/// A string holding the stored text, an object with a member of that name, or an array with an element equal to it.
class PropertyContainsCondition : public PropertyCondition
{
public:
    explicit PropertyContainsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;
    /// As the equality's form.
    static Norvander::JSON::Value parse(const Norvander::Httpd::Variables &variables);

private:
    Norvander::JSON::Value _value;
    /// Its text, made once: serialising a shared value on several threads would race on its cached text.
    std::string _text;
};

/// The text of a non-null property against a pattern.
class PropertyMatchesCondition : public PropertyCondition
{
public:
    enum Type
    {
        None = 0,
        Exact = 1,
        Regex = 2,
        Fnmatch = 3,
        Substr = 4,
    };
    /// Throws "invalid pattern type" and the errors of a regular expression that does not compile.
    explicit PropertyMatchesCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;

private:
    Type _type = None;
    std::string _pattern;
    boost::regex _regex;
};

template <typename Negated> class NegatedCondition : public Condition
{
public:
    explicit NegatedCondition(const Norvander::JSON::Value &value) : _condition(value) {}
    bool matches(const std::shared_ptr<Email::Message> &message) const override { return !_condition.matches(message); }
    bool simple() const override { return _condition.simple(); }

private:
    Negated _condition;
};

/// The envelope sender: the local part as stored, the domain in any case.
class EnvelopeEqualsCondition : public Condition
{
public:
    /// Throws "valid address required" unless "value" is an address by the strict rules.
    explicit EnvelopeEqualsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;

private:
    Email::JsonAddress _address;
};

/// The text in the envelope sender's UTF-8 form, case-sensitive.
class EnvelopeContainsCondition : public Condition
{
public:
    explicit EnvelopeContainsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;

private:
    std::string _text;
};

/// The loaded message's subject ("/extracted/subject") equal to the text.
class SubjectEqualsCondition : public Condition
{
public:
    explicit SubjectEqualsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;
    bool simple() const override { return false; }

private:
    std::string _text;
};

/// The loaded message's subject holding the text, case-sensitive.
class SubjectContainsCondition : public Condition
{
public:
    explicit SubjectContainsCondition(const Norvander::JSON::Value &value);
    bool matches(const std::shared_ptr<Email::Message> &message) const override;
    bool simple() const override { return false; }

private:
    std::string _text;
};

/**
 * The conditions of one trigger, in the order the database returned them. A row that cannot be built (an unknown
 * type, a bad pattern type, a regular expression that does not compile, an envelope that is no address) is logged
 * and throws: its trigger would otherwise hit more mail than its stored conditions allow.
 */
class Conditions
{
public:
    /// Throws the query's errors, and for the first row that cannot be built.
    Conditions(Norvander::Sql::Connection *connection, unsigned long trigger);
    virtual ~Conditions() = default;

    /// Every condition is simple (also when there are none).
    bool simple() const;
    /// All of them hold, tried in order.
    bool matches(const std::shared_ptr<Email::Message> &message) const;

    std::vector<std::shared_ptr<const Condition>>::const_iterator begin() const { return _conditions.begin(); }
    std::vector<std::shared_ptr<const Condition>>::const_iterator end() const { return _conditions.end(); }
    size_t size() const { return _conditions.size(); }

private:
    std::vector<std::shared_ptr<const Condition>> _conditions;
};

/// Builds the condition of a stored type and JSON value; throws for an unknown type and for a bad value.
std::shared_ptr<const Condition> condition(const std::string &type, const Norvander::JSON::Value &value);

} // namespace Rewrites
