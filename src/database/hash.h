#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Sql
{
class Cell;
class Row;
} // namespace Norvander::Sql

namespace Database
{

/**
 * The fingerprint of the rows a settings group was built from: how many rows,
 * and a 64-bit FNV-1a-style hash over their bytes. A consumer compares the hash
 * of the group it installed with that of a newly loaded one and rebuilds what it
 * derived only when they differ. Fields are folded without separators or lengths,
 * so rows whose texts merely shift between columns, and NULL against the empty
 * text, hash alike.
 */
class Hash
{
public:
    static constexpr uint64_t offset = 2166136261u;
    static constexpr uint64_t prime = 16777619u;

    Hash() = default;
    virtual ~Hash() = default;

    void add(const char *data, size_t size);
    void add(const Norvander::Sql::Cell &cell);
    /// One more row, every field in column order.
    void add(const Norvander::Sql::Row &row);
    /// A sub-record's hash, rows included.
    void add(const Hash &other);

    uint64_t count() const { return _count; }
    uint64_t value() const { return _value; }

    bool operator==(const Hash &other) const { return _count == other._count && _value == other._value; }

private:
    uint64_t _count = 0;
    uint64_t _value = offset;
};

} // namespace Database
