#pragma once
/*
 * Settings rows as the console and the REST interface show them: a JSON object per
 * row, with "cluster" for the server column and time stamps broken down in UTC.
 */
#include "foundation/json/value.h"

namespace Norvander::Sql
{
class Row;
class Rows;
} // namespace Norvander::Sql

namespace Database
{

/// One row: "server" becomes "cluster" (true for 0), "begin" and "until" date-times,
/// "id" and names ending in "_id" integers, every other column its raw bytes.
class Json : public Norvander::JSON::Value
{
public:
    explicit Json(const Norvander::Sql::Row &row);
    /// An array of the rows' objects, in result order; empty for no rows.
    explicit Json(const Norvander::Sql::Rows &rows);
};

/// Null for 0, else {"timestamp", "date" (YYYY-MM-DD), "time" (hh:mm:ss)} in UTC.
class DateTime : public Norvander::JSON::Value
{
public:
    explicit DateTime(long timestamp);
};

} // namespace Database
