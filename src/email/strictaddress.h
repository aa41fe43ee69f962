#pragma once
#include "email/address.h"
#include "mime/address.h"

#include <cstddef>

namespace Email
{

/// An address that the MIME layer parsed strictly: the whole text must be one addr-spec.
class StrictAddress : public HeldAddress
{
public:
    /// Throws the MIME layer's parse errors.
    StrictAddress(const char *data, size_t size) : StrictAddress(Norvander::Mime::Address(data, size, true)) {}
    /// Keeps the forms of the parsed address, not the address.
    explicit StrictAddress(Norvander::Mime::Address address);
    ~StrictAddress() override = default;
};

} // namespace Email
