#pragma once
#include "foundation/json/value.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Email
{

namespace Compare
{
/// Whole names compared as ASCII without regard to letter case.
struct icase
{
    bool operator()(const std::string &a, const std::string &b) const;
};
} // namespace Compare

/**
 * How one "x-ks-" header of a received message becomes a member of its record.
 * The values are stored as JSON strings whatever the record later reads them
 * as; only the separated kind stores integers.
 */
class KsProperty
{
public:
    explicit KsProperty(std::string name) : _name(std::move(name)) {}
    KsProperty(const KsProperty &) = delete;
    KsProperty &operator=(const KsProperty &) = delete;
    virtual ~KsProperty() = default;

    /// Writes the value into the record; true (the record changed).
    virtual bool process(const std::string &value, Norvander::JSON::Value &record) const = 0;

    const std::string &name() const { return _name; }

protected:
    std::string _name;
};

/// The member becomes the value, replacing what was there.
class KsValueProperty : public KsProperty
{
public:
    using KsProperty::KsProperty;
    bool process(const std::string &value, Norvander::JSON::Value &record) const override;
};

/// The value is appended to the member's array, so repeated headers collect in header order.
class KsArrayProperty : public KsProperty
{
public:
    using KsProperty::KsProperty;
    bool process(const std::string &value, Norvander::JSON::Value &record) const override;
};

/// One member of an object, so that several headers fill one object ("queues", "smarthost", "dsn").
class KsObjectProperty : public KsProperty
{
public:
    KsObjectProperty(std::string name, std::string key) : KsProperty(std::move(name)), _key(std::move(key)) {}
    bool process(const std::string &value, Norvander::JSON::Value &record) const override;

private:
    std::string _key;
};

/**
 * A list of positive whole numbers: elements that read as 0 or lie outside the
 * 32-bit signed range are passed over (never cut down into another number), and
 * reading goes on after their separator. The list ends at anything that does
 * not start with a digit.
 */
class KsSeparatedProperty : public KsProperty
{
public:
    KsSeparatedProperty(std::string name, char separator) : KsProperty(std::move(name)), _separator(separator) {}
    bool process(const std::string &value, Norvander::JSON::Value &record) const override;

private:
    char _separator;
};

/**
 * The table of "x-ks-" headers (by the name after the prefix, any letter case)
 * and the names that no header may write. Built once and only read after, so
 * any number of threads may use one map on their own records.
 *
 * A name outside the table becomes a string member of that name, unless it is
 * refused, or names a member the system writes itself ("extracted", "mime") or
 * one of the `kept` members (those the record held before its headers were
 * applied, such as "hostname" and "received").
 */
class KsPropertyMap
{
public:
    using Names = std::set<std::string, Compare::icase>;

    KsPropertyMap();
    KsPropertyMap(const KsPropertyMap &) = delete;
    KsPropertyMap &operator=(const KsPropertyMap &) = delete;
    virtual ~KsPropertyMap() = default;

    /// True when the record changed; false for a refused name.
    bool process(const std::string &name, const std::string &value, Norvander::JSON::Value &record) const;
    bool process(const std::string &name, const std::string &value, Norvander::JSON::Value &record,
                 const Names &kept) const;

private:
    std::map<std::string, std::unique_ptr<KsProperty>, Compare::icase> _properties;
    Names _refused;
};

} // namespace Email
