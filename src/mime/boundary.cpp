/*
 * Compares and rewrites the delimiter lines of multipart bodies. Comparing, testing for the
 * closing form and writing share one private helper that splits the line into delimiter text,
 * closing "--" and padding with line end, so they agree on where each begins.
 */
#include "mime/boundary.h"

#include "foundation/filter/filter.h"
#include "mime/separator.h"

#include <cstring>

namespace Norvander::Mime
{

size_t Boundary::head(size_t *tail, bool *closing) const
{
    size_t end = size;
    if (end >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n') end -= 2;
    while (end > 2 && (data[end - 1] == ' ' || data[end - 1] == '\t'))
        --end;
    *tail = end;
    *closing = end > 4 && data[end - 1] == '-' && data[end - 2] == '-';
    // A closing line needs more than four bytes, so "----" keeps all its dashes as delimiter text,
    // while "--a--" gives length 3.
    return *closing ? end - 2 : end;
}

bool Boundary::operator==(const Separator &separator) const
{
    if (size <= 2 || data[size - 2] != '\r' || data[size - 1] != '\n') return false;
    size_t tail;
    bool closes;
    size_t length = head(&tail, &closes);
    return length == separator.delimiter.size() && memcmp(data, separator.delimiter.data(), length) == 0;
}

bool Boundary::closing() const
{
    size_t tail;
    bool closes;
    head(&tail, &closes);
    return closes;
}

uint64_t Boundary::encode(Filter::Result *result, bool closing, bool persistent) const
{
    size_t tail;
    bool closes;
    size_t length = head(&tail, &closes);
    if (closes == closing) return result->append(data, size, persistent);
    // Padding and line end are kept: "--a-- \r\n" made non-closing becomes "--a \r\n".
    uint64_t total = result->append(data, length, persistent);
    if (closing) total += result->append("--", 2, true);
    return total + result->append(data + tail, size - tail, persistent);
}

} // namespace Norvander::Mime
