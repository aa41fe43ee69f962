#pragma once
#include "email/address.h"
#include "foundation/json/value.h"
#include "plugin/handles.h"

#include <memory>

namespace Smtp
{

/// The sender of an incoming transaction; no address is the null sender.
class Envelope : public KS_Address
{
public:
    explicit Envelope(std::shared_ptr<Email::Address> address) : _address(std::move(address)) {}

    /// The address in its UTF-8 form, or null for the null sender.
    const char *email() const override { return _address ? _address->utf8().c_str() : nullptr; }
    const std::shared_ptr<Email::Address> &address() const { return _address; }
    /// The UTF-8 text as a JSON string; null for the null sender.
    Norvander::JSON::Value json() const
    {
        return _address ? Norvander::JSON::Value(_address->utf8()) : Norvander::JSON::Value();
    }

private:
    std::shared_ptr<Email::Address> _address;
};

} // namespace Smtp
