/*
 * Reads result fields as numbers or raw bytes, and fetches them by column for a row. Each number
 * conversion copies the field into a terminated string and hands that to the C parser, which
 * returns 0 for text without a leading number instead of reporting an error.
 */
#include "sql/cell.h"
#include "sql/row.h"

#include <cstdlib>

namespace Norvander::Sql
{

namespace
{

// The conversions need a terminated text, and the field is only a view.
template <typename Convert> auto convert(const char *data, size_t size, Convert convert)
{
    // A null field becomes the empty text, so it converts to 0.
    std::string text(data == nullptr ? "" : std::string(data, size));
    return convert(text.c_str());
}

} // namespace

Cell::operator long() const
{
    return convert(_data, _size, [](const char *text) { return std::strtoll(text, nullptr, 10); });
}

Cell::operator unsigned long() const
{
    // strtoull accepts a minus sign and wraps, so "-1" reads as the largest unsigned value rather
    // than 0.
    return convert(_data, _size, [](const char *text) { return std::strtoull(text, nullptr, 10); });
}

Cell::operator int() const
{
    return static_cast<int>(convert(_data, _size, [](const char *text) { return std::strtol(text, nullptr, 10); }));
}

double Cell::toDouble() const
{
    return convert(_data, _size, [](const char *text) { return std::strtod(text, nullptr); });
}

std::ostream &operator<<(std::ostream &stream, const Cell &cell)
{
    if (cell.data() != nullptr) stream.write(cell.data(), static_cast<std::streamsize>(cell.size()));
    return stream;
}

Cell Row::operator[](size_t column) const
{
    // A column past the end gives a default cell, which prints nothing and converts to 0.
    if (column >= _result->columns()) return {};
    auto [data, size] = _result->field(_row, column);
    return {data, size};
}

} // namespace Norvander::Sql
