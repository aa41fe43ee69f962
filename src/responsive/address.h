#pragma once
#include "foundation/json/value.h"
#include "responsive/template.h"

#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Responsive
{

/// A sender or recipient of a document: display name and address, both templates.
class Address
{
public:
    /// A string is the address; an object gives its string "name" and "address".
    Address(const Version &version, const JSON::Value &value);
    virtual ~Address() = default;

    /// Header text; never throws: any failure, a template error even without `quiet`, gives "".
    std::string mailbox(const Tessarin::Data *data, bool quiet) const;
    /// An object of the non-empty "name" and "address"; template errors throw unless `quiet`.
    JSON::Value json(const Tessarin::Data *data, bool quiet) const;

    const Template &name() const { return _name; }
    const Template &address() const { return _address; }

private:
    Template _name;
    Template _address;
};

class Addresses
{
public:
    /// The member `key` (or its train-case form): one address, an array of them, or none.
    Addresses(const Version &version, const JSON::Value &document, const char *key);
    virtual ~Addresses() = default;

    /// The non-empty mailboxes joined with ", ".
    std::string mailbox(const Tessarin::Data *data, bool quiet) const;
    /// An array of the non-empty objects; null when there is none.
    JSON::Value json(const Tessarin::Data *data, bool quiet) const;

    const std::vector<Address> &list() const { return _list; }

private:
    std::vector<Address> _list;
};

} // namespace Norvander::Responsive
