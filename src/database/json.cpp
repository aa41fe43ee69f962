/*
 * Turns query results into JSON: the array constructor builds one object per row through the row
 * constructor, which picks each value's type from the column's name alone and leaves time stamps
 * to DateTime.
 */
#include "database/json.h"

#include "sql/row.h"
#include "sql/rows.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Database
{

namespace
{

bool endsWith(const std::string &name, const char *suffix)
{
    size_t size = strlen(suffix);
    // Without the length check, a shorter name would wrap the subtraction around and make compare
    // throw std::out_of_range.
    return name.size() >= size && name.compare(name.size() - size, size, suffix) == 0;
}

} // namespace

Json::Json(const Norvander::Sql::Row &row) : Value(fjson_type_object)
{
    for (size_t column = 0; column < row.size(); ++column)
    {
        const std::string &name = row.name(column);
        auto cell = row[column];
        // "id" needs its own test below because it lacks the underscore: "group_id" becomes an
        // integer, while "valid" stays text.
        if (name == "server")
            set("cluster", Value(static_cast<long>(cell) == 0));
        else if (name == "begin" || name == "until")
            set(name.c_str(), DateTime(static_cast<long>(cell)));
        else if (name == "id" || endsWith(name, "_id"))
            set(name.c_str(), Value(static_cast<long>(cell)));
        else
            set(name.c_str(), Value(std::string(cell.data() == nullptr ? "" : cell.data(), cell.size())));
    }
}

Json::Json(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    for (const auto &row : rows)
        append(Json(row));
}

DateTime::DateTime(long timestamp)
{
    if (timestamp == 0) return;
    time_t time = timestamp;
    struct tm broken = {};
    gmtime_r(&time, &broken);
    char date[32], clock[32];
    // tm counts years from 1900 and months from 0, so 86400 gives 1970-01-02 and 00:00:00.
    snprintf(date, sizeof date, "%04d-%02d-%02d", broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday);
    snprintf(clock, sizeof clock, "%02d:%02d:%02d", broken.tm_hour, broken.tm_min, broken.tm_sec);
    set("timestamp", Value(timestamp));
    set("date", Value(date));
    set("time", Value(clock));
}

} // namespace Database
