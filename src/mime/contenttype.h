#pragma once
#include "mime/headerfield.h"
#include "mime/params.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A Content-Type value: type/subtype and parameters, viewing the text it was parsed from.
class ContentType : public HeaderField
{
public:
    /// The type/subtype text, kept in the case it was written in.
    class Type
    {
    public:
        /// Throws std::runtime_error: no main type, no subtype, two slashes, a blank or a bad byte in the type.
        Type(const char *text, size_t size);
        virtual ~Type() = default;

        bool main(const char *name) const;
        bool sub(const char *name) const;
        bool equals(const char *name) const;
        bool equals(const std::string &name) const { return equals(name.c_str()); }

        const char *start = nullptr;
        /// The byte after the "/".
        const char *slash = nullptr;
        uint64_t length = 0;
        /// Where the parameters begin: past the ";", or the end of the text.
        uint64_t consumed = 0;
    };

    /// With `requireBoundary`, a multipart type without a boundary parameter throws.
    ContentType(const char *text, size_t size, bool requireBoundary);

    /// The file name that an attachment of this type gets when it has none; null when there is none.
    const char *defaultName() const;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;

    Type type;
    Params params;
};

} // namespace Norvander::Mime
