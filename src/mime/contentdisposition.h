#pragma once
#include "mime/headerfield.h"
#include "mime/params.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// A Content-Disposition value: inline, attachment or another type, and parameters such as the file name.
class ContentDisposition : public HeaderField
{
public:
    class Setting
    {
    public:
        /// Throws std::runtime_error "invalid content-disposition" or "no content-disposition value".
        Setting(const char *text, size_t size);
        virtual ~Setting() = default;

        bool equals(const char *name) const;

        const char *start = nullptr;
        uint64_t length = 0;
        uint64_t consumed = 0;
    };

    ContentDisposition(const char *text, size_t size);

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;

    Setting setting;
    Params params;
};

} // namespace Norvander::Mime
