#pragma once
#include <cstdint>
#include <string>

namespace Norvander::Sql
{

/// The column type of a declaration; each engine spells it its own way.
enum class Type : int32_t
{
    integer = 0,
    smallinteger = 1,
    varchar = 2,
    binary = 3,
    datetime = 4,
    longtext = 5,
    /// 64-bit integer, for epoch seconds and other values past the 32-bit range.
    biginteger = 6,
};

/// Whether the type holds integers, whose defaults are written unquoted.
inline bool numeric(Type type)
{
    return type == Type::integer || type == Type::smallinteger || type == Type::biginteger;
}

/**
 * One declared column, or one column read from a live table. Live columns of an
 * engine whose types are coarser than the declarations (SQLite) derive from it and
 * widen `compatible`.
 */
class Column
{
public:
    Column(std::string name, Type type, int length, std::string value, bool notNull, bool primaryKey,
           bool autoIncrement)
        : name(std::move(name)), type(type), length(length), value(std::move(value)), notNull(notNull),
          primaryKey(primaryKey), autoIncrement(autoIncrement)
    {
    }
    virtual ~Column() = default;

    /// Whether a declaration of type `declared` is satisfied by this column.
    virtual bool compatible(Type declared) const { return declared == type; }

    /// Equality as the schema check needs it: this (live) column accepts `declared`.
    bool equals(const Column &declared) const;

    std::string name;
    Type type;
    /// Used by varchar and binary; 0 otherwise.
    int length;
    /// The default, as text.
    std::string value;
    bool notNull;
    bool primaryKey;
    bool autoIncrement;
};

} // namespace Norvander::Sql
