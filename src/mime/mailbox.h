#pragma once
#include "mime/address.h"
#include "mime/displayname.h"
#include "mime/headerfield.h"
#include "mime/optional.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// An address with an optional display name: "name <address>" or a bare address.
class Mailbox : public HeaderField
{
public:
    /// With `strict`, the whole text must be the mailbox; throws std::runtime_error.
    Mailbox(const char *data, size_t size, bool strict);
    /// A UTF-8 display name from the program and an address text, which must be one whole address.
    Mailbox(const char *name, size_t namesize, const char *address, size_t addresssize);

    bool contains(const Address &other) const { return address == other; }
    /// Bytes of the parsed text taken, brackets included.
    uint64_t consumed() const { return name.size + address.consumed() + open.size() + close.size(); }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    DisplayName name;
    Optional open;
    Address address;
    Optional close;

private:
    template <class Output> uint64_t write(const Capabilities &capabilities, Output *result, bool persistent) const;
};

} // namespace Norvander::Mime
