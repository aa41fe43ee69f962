#pragma once
#include "mime/displayname.h"
#include "mime/headerfield.h"
#include "mime/mailbox.h"
#include "mime/optional.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mime
{

/// One entry of an address list: a group ("name: members;") or a single mailbox.
class Target : public HeaderField
{
public:
    /// Strict: a bad member throws and the whole text must be used; otherwise bad members are skipped.
    Target(const char *data, size_t size, bool strict);

    bool contains(const Address &address) const;
    bool isGroup() const { return group.present; }
    uint64_t consumed() const { return size; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    /// The group name; empty for a mailbox entry.
    DisplayName name;
    Optional group;
    std::vector<std::shared_ptr<Mailbox>> members;
    uint64_t size = 0;

private:
    template <class Output> uint64_t write(const Capabilities &capabilities, Output *result, bool persistent) const;
};

} // namespace Norvander::Mime
