#pragma once
#include "mime/headerfield.h"
#include "mime/mailbox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mime
{

/// A comma-separated list of mailboxes, as From and Resent-From hold it.
class Mailboxes : public HeaderField
{
public:
    /// Strict: every item must parse and the whole text must be used; otherwise bad items are skipped.
    Mailboxes(const char *data, size_t size, bool strict);

    bool contains(const Address &address) const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    std::vector<std::shared_ptr<Mailbox>> items;
    uint64_t size = 0;
};

} // namespace Norvander::Mime
