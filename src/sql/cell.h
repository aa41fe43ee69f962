#pragma once
#include <cstddef>
#include <ostream>
#include <string>

namespace Norvander::Sql
{

/**
 * One field of a result row: a view of bytes that live in the result. A NULL field,
 * and a column the result does not have, read as the empty text (data null, size 0).
 * A cell must not outlive the `Row` or `Rows` it came from.
 */
class Cell
{
public:
    Cell() = default;
    Cell(const char *data, size_t size) : _data(data), _size(size) {}

    const char *data() const { return _data; }
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    std::string str() const { return _data == nullptr ? std::string() : std::string(_data, _size); }

    /// Base-10 as strtoll; 0 when the text does not start with a number.
    operator long() const;
    /// Base-10 as strtoull; 0 when the text does not start with a number.
    operator unsigned long() const;
    /// As strtol, truncated to 32 bits.
    operator int() const;
    /// True when the text is not empty and does not start with "0".
    explicit operator bool() const { return _size > 0 && _data[0] != '0'; }
    /// As strtod; 0 when the text does not start with a number.
    double toDouble() const;

private:
    const char *_data = nullptr;
    size_t _size = 0;
};

/// Writes the raw bytes.
std::ostream &operator<<(std::ostream &stream, const Cell &cell);

} // namespace Norvander::Sql
