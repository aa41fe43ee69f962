#pragma once
#include "plugin/handles.h"
#include "email/address.h"
#include "foundation/json/value.h"

#include <memory>
#include <string>
#include <vector>

namespace Local
{
class Address;
class Addresses;
} // namespace Local

namespace Smtp
{

class Command;

/**
 * One accepted RCPT TO: its own message identifier, the address, and the
 * local-delivery rule it matched (none: the address is not ours). The rule is
 * held with the settings group it belongs to, so a new snapshot cannot free it.
 */
class Recipient : public KS_Address
{
public:
    Recipient(std::string identifier, std::shared_ptr<Email::Address> address,
              std::shared_ptr<const Local::Addresses> rules, const Local::Address *rule);

    /// The recipient text of the record: the string, or serialised JSON when it is none; null when absent.
    const char *email() const override;
    bool local() const override { return _local; }
    void setLocal(bool local) override { _local = local; }

    const std::string &identifier() const { return _identifier; }
    const std::shared_ptr<Email::Address> &address() const { return _address; }
    /// The matched rule; null for a recipient that is not local by a rule.
    const Local::Address *rule() const { return _rule; }

    /// The record published for this recipient, once built.
    Norvander::JSON::Value record;
    /// Copied from the record just before it is published; they name it in the final reply.
    std::string queuedId;
    std::string queuedFor;

private:
    std::string _identifier;
    std::shared_ptr<Email::Address> _address;
    std::shared_ptr<const Local::Addresses> _rules;
    const Local::Address *_rule;
    bool _local;
    mutable std::string _text;
};

/// The recipients of a transaction in RCPT TO order.
class Recipients
{
public:
    Recipients() = default;
    Recipients(const Recipients &) = delete;
    Recipients &operator=(const Recipients &) = delete;
    virtual ~Recipients() = default;

    /// Appends a recipient for the command's address; null when the command names none that is valid.
    Recipient *add(const std::string &identifier, const Command &command,
                   const std::shared_ptr<const Local::Addresses> &rules, const Local::Address *rule);
    /// Removes and destroys the last one added.
    void pop() { _list.pop_back(); }
    void clear() { _list.clear(); }
    size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }
    Recipient &operator[](size_t index) { return *_list[index]; }
    auto begin() { return _list.begin(); }
    auto end() { return _list.end(); }

private:
    std::vector<std::unique_ptr<Recipient>> _list;
};

} // namespace Smtp
