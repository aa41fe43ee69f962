#pragma once
#include "mime/headerfield.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

class Header;
class Object;

/// The transfer encoding that a body is stored in or must be sent in.
class ContentTransferEncoding : public HeaderField
{
public:
    enum Encoding : int32_t
    {
        QuotedPrintable = 0,
        Base64 = 1,
        EightBit = 2,
        SevenBit = 3,
        Binary = 4,
    };

    ContentTransferEncoding(Encoding value = SevenBit) : value(value) {}
    /// The encoding the header names; 7bit when it names none or one this model does not know.
    explicit ContentTransferEncoding(const Object &object);
    explicit ContentTransferEncoding(const Header &header) : value(extract(header)) {}
    explicit ContentTransferEncoding(const Header *header) : value(extract(*header)) {}

    /// Throws std::runtime_error "unknown transfer encoding".
    static Encoding parse(const char *text, size_t size);
    /// Never throws.
    static Encoding extract(const Header &header);
    /// The text starts with the keyword (any case) and only white space follows.
    static bool equals(const char *text, size_t size, const char *keyword, size_t keywordSize);
    /// The keyword in lower case, or "unknown".
    static const char *keyword(int32_t value);

    bool operator==(const ContentTransferEncoding &other) const { return value == other.value; }
    bool operator==(Encoding other) const { return value == other; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    int32_t value;
};

} // namespace Norvander::Mime
