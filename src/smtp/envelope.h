#pragma once
#include "email/address.h"

#include <memory>

namespace Smtp
{

/// The sender of an incoming transaction; no address is the null sender.
class Envelope
{
public:
    explicit Envelope(std::shared_ptr<Email::Address> address) : _address(std::move(address)) {}
    virtual ~Envelope() = default;

    /// The address in its UTF-8 form, or null for the null sender.
    const char *email() const { return _address ? _address->utf8().c_str() : nullptr; }
    bool local() const { return false; }
    void setLocal(bool local) { (void)local; }
    const std::shared_ptr<Email::Address> &address() const { return _address; }

private:
    std::shared_ptr<Email::Address> _address;
};

} // namespace Smtp
