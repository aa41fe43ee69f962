/*
 * Declares a header field that keeps its formatted date in a buffer of its own, so reading or
 * encoding it needs no allocation.
 */
#pragma once
#include "mime/headerfield.h"

#include <cstddef>
#include <ctime>

namespace Norvander::Mime
{

/// A Date value in UTC, as "Fri, 01 Jan 2021 00:00:00 +0000".
class DateTime : public HeaderField
{
public:
    explicit DateTime(time_t time);

    static const char *const days[7];
    static const char *const months[12];

    // The pointer is valid only as long as this object lives.
    const char *text() const { return _buffer; }
    size_t size() const { return _length; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

private:
    char _buffer[100];
    // Bytes before the terminating null; 0 when the time could not be converted.
    size_t _length = 0;
};

} // namespace Norvander::Mime
