#pragma once
#include "email/address.h"
#include "mime/address.h"

#include <cstddef>

namespace Email
{

/// An address that the MIME layer parsed strictly: the whole text must be one addr-spec.
class StrictAddress : public Address
{
public:
    /// Throws the MIME layer's std::runtime_error, or the host name's IdnException.
    StrictAddress(const char *data, size_t size) : _address(data, size, true) {}
    explicit StrictAddress(Norvander::Mime::Address address) : _address(std::move(address)) {}
    ~StrictAddress() override = default;

    const std::string &ascii() const override { return _address.international ? _address.ascii : _address.utf8; }
    const std::string &utf8() const override { return _address.utf8; }
    bool international() const override { return _address.international; }
    const Norvander::Dns::Hostname &domain() const override { return _address.hostname; }
    std::string_view local() const override { return _address.local.text; }
    const char *prefix() const override { return _address.international ? "utf-8" : "rfc822"; }

    const Norvander::Mime::Address &mime() const { return _address; }

private:
    Norvander::Mime::Address _address;
};

} // namespace Email
