#pragma once
#include "foundation/json/value.h"
#include "responsive/template.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

/// A display condition of a block, evaluated per recipient; never throws when evaluated.
class ConditionBase
{
public:
    virtual ~ConditionBase() = default;
    /// `data` may be null: fields then compare their raw template text.
    virtual bool match(const Tessarin::Data *data) const = 0;

    /// A group for a statement with "statements", a single comparison for anything else. Never null.
    static std::shared_ptr<const ConditionBase> create(const Version &version, const JSON::Value &json);
};

/// An AND or OR group of statements; an empty group holds.
class Conditions : public ConditionBase
{
public:
    Conditions() = default;
    Conditions(const Version &version, const JSON::Value &json);

    bool match(const Tessarin::Data *data) const override;

    bool disjunction() const { return _or; }
    const std::vector<std::shared_ptr<const ConditionBase>> &statements() const { return _statements; }

private:
    bool _or = false;
    std::vector<std::shared_ptr<const ConditionBase>> _statements;
};

/// A personalised "field" compared with a fixed "value", as numbers when the field reads as one.
class Condition : public ConditionBase
{
public:
    enum Operator : uint8_t
    {
        Equal,
        NotEqual,
        Greater,
        GreaterOrEqual,
        Less,
        LessOrEqual
    };

    Condition(const Version &version, const JSON::Value &json);

    bool match(const Tessarin::Data *data) const override;

    Operator op() const { return _operator; }

private:
    Operator _operator = Equal;
    Template _field;
    std::string _text;
    int64_t _number = 0;
};

} // namespace Norvander::Responsive
