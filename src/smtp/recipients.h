#pragma once
#include "email/address.h"
#include "foundation/json/value.h"
#include "plugin/handles.h"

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
class Envelope;
class Recipient;

/**
 * Who publishes the records of a transaction: the session. Both calls come on
 * the session's worker, in RCPT TO order, and the record is the caller's to
 * publish (a shallow copy: the nested members are shared with the other
 * records of the transaction and must not be changed in place).
 */
class RecordOwner
{
public:
    /// An accepted record, to the recipient's queue.
    virtual void onReceived(size_t index, Recipient &recipient, Norvander::JSON::Value &record) = 0;
    /// A record of a transaction that was not accepted, to the refused queue.
    virtual void onRejected(size_t index, Norvander::JSON::Value &record) = 0;

protected:
    ~RecordOwner() = default;
};

/**
 * One accepted RCPT TO: its own message identifier, the address, its DSN
 * parameters, and the local-delivery rule it matched (none: the address is not
 * ours). The rule is held with the settings group it belongs to, so a new
 * snapshot cannot free it.
 */
class Recipient : public KS_Address
{
public:
    /// Null texts give null members; `orcpt` is the decoded parameter, of which the address after the last ";" is kept.
    Recipient(std::string identifier, std::shared_ptr<Email::Address> address, const char *notify, const char *orcpt,
              std::shared_ptr<const Local::Addresses> rules, const Local::Address *rule);

    /// The recipient text of the record: the string, or serialised JSON when it is none; null when absent.
    const char *email() const override;
    bool local() const override { return _local; }
    void setLocal(bool local) override { _local = local; }

    const std::string &identifier() const { return _identifier; }
    const std::shared_ptr<Email::Address> &address() const { return _address; }
    /// JSON strings, or null when the client gave none.
    const Norvander::JSON::Value &notify() const { return _notify; }
    const Norvander::JSON::Value &orcpt() const { return _orcpt; }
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
    Norvander::JSON::Value _notify;
    Norvander::JSON::Value _orcpt;
    std::shared_ptr<const Local::Addresses> _rules;
    const Local::Address *_rule;
    bool _local;
    mutable std::string _text;
};

/**
 * The recipients of a transaction in RCPT TO order, and the making of one
 * record per recipient from the message's record: a shallow copy with the
 * recipient's identifier, address, "extracted" form and "dsn".
 */
class Recipients
{
public:
    /// `dsn`: whether DSN is advertised, so that the records carry the clients' DSN parameters.
    explicit Recipients(bool dsn) : _dsn(dsn) {}
    Recipients(const Recipients &) = delete;
    Recipients &operator=(const Recipients &) = delete;
    virtual ~Recipients() = default;

    /// Appends a recipient for the command's address, or for `address` when given (a bare "postmaster" names
    /// none); null when there is none that is valid.
    Recipient *add(const std::string &identifier, const Command &command,
                   const std::shared_ptr<const Local::Addresses> &rules, const Local::Address *rule,
                   std::shared_ptr<Email::Address> address = nullptr);
    /// Removes and destroys the last one added.
    void pop() { _list.pop_back(); }
    /// Empty, and the transaction accepted again.
    void clear()
    {
        _list.clear();
        accepted = true;
    }
    size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }
    Recipient &operator[](size_t index) { return *_list[index]; }
    const Recipient &operator[](size_t index) const { return *_list[index]; }
    auto begin() { return _list.begin(); }
    auto end() { return _list.end(); }

    /// One record per recipient whose `local()` equals `local`, each to `owner.onReceived`.
    void accept(RecordOwner &owner, bool local, const Norvander::JSON::Value &record, const Norvander::JSON::Value &ret,
                const Norvander::JSON::Value &envid, const Envelope &envelope);
    /// The same without an "extracted" of their own, each to `owner.onRejected`.
    void reject(RecordOwner &owner, bool local, const Norvander::JSON::Value &record, const Norvander::JSON::Value &ret,
                const Norvander::JSON::Value &envid);

    /// Recipients whose `local()` is true, and those whose is false.
    size_t local() const;
    size_t nonlocal() const { return _list.size() - local(); }
    /// Local recipients whose NOTIFY asks for SUCCESS (as written, upper case).
    size_t notifications() const;

    /// A refused relay cleared it: every record of the transaction goes to the refused queue.
    bool accepted = true;

private:
    /// The shallow copy with "message-id", "recipient" and, when due, "dsn".
    Norvander::JSON::Value copy(const Recipient &recipient, const Norvander::JSON::Value &record,
                                const Norvander::JSON::Value &ret, const Norvander::JSON::Value &envid) const;

    bool _dsn;
    std::vector<std::unique_ptr<Recipient>> _list;
};

} // namespace Smtp
