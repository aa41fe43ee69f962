#pragma once
#include "mime/headerfield.h"
#include "mime/target.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mime
{

/// An address list with groups, as To, Cc, Bcc, Reply-To and their Resent- forms hold it.
class Targets : public HeaderField
{
public:
    /// Strict: every entry must parse and the whole text must be used; otherwise bad entries are skipped.
    Targets(const char *data, size_t size, bool strict);

    bool contains(const Address &address) const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    std::vector<std::shared_ptr<Target>> items;
    uint64_t size = 0;
};

} // namespace Norvander::Mime
