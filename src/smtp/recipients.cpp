#include "smtp/recipients.h"

#include "smtp/command.h"

namespace Smtp
{

Recipient::Recipient(std::string identifier, std::shared_ptr<Email::Address> address,
                     std::shared_ptr<const Local::Addresses> rules, const Local::Address *rule)
    : _identifier(std::move(identifier)), _address(std::move(address)), _rules(std::move(rules)), _rule(rule),
      _local(rule != nullptr)
{
}

const char *Recipient::email() const
{
    if (!record.object() || !record.contains("recipient")) return _address ? _address->utf8().c_str() : nullptr;
    _text = record["recipient"].str();
    return _text.c_str();
}

Recipient *Recipients::add(const std::string &identifier, const Command &command,
                           const std::shared_ptr<const Local::Addresses> &rules, const Local::Address *rule)
{
    if (command.invalid || !command.address) return nullptr;
    _list.push_back(std::make_unique<Recipient>(identifier, command.address, rules, rule));
    return _list.back().get();
}

} // namespace Smtp
