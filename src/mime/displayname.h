#pragma once
#include "mime/encodable.h"
#include "mime/internal.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/**
 * The phrase before an address or a group: held as decoded UTF-8 and written
 * bare, quoted or as encoded words, as the peer and the text require.
 */
class DisplayName : public Encodable
{
public:
    DisplayName() = default;
    /// Parses a phrase up to the first byte that cannot belong to one; throws a quoted string's or comment's error.
    DisplayName(const char *data, size_t size);
    /// Text the program holds in UTF-8; white space runs become one space.
    explicit DisplayName(const Internal &text);

    bool empty() const { return text.empty(); }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

    std::string text;
    uint64_t size = 0;
    /// Bytes of the longest run of `text` without white space; 0 for a name given by the program.
    uint64_t longest = 0;

private:
    /// Whether the name goes out as a phrase or a quoted string rather than as encoded words.
    bool plain(const Capabilities &capabilities, bool wrapped) const;
    uint64_t plain(Filter::Result *result, bool persistent) const;
};

} // namespace Norvander::Mime
