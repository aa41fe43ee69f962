/*
 * Turns rows of settings into JSON for the console. The single-row views start from the plain
 * object that Database::Json makes of a row and then overwrite or remove single members; the list
 * views append one such object per row through fill. PausedData instead lets its base build the
 * whole array and reworks each element in place.
 */
#include "web/console/rowviews.h"

#include "sql/row.h"
#include "sql/rows.h"

#include <cstdint>
#include <limits>
#include <string>

namespace Web
{

namespace
{

/// An array of one view per row.
template <typename View> void fill(Norvander::JSON::Value &array, const Norvander::Sql::Rows &rows)
{
    for (const auto &row : rows)
        array.append(View(row));
}

// A Value built from nothing is JSON null, so an empty cell comes out as null and not as "".
Norvander::JSON::Value textOrNull(const Norvander::Sql::Cell &cell)
{
    if (cell.empty()) return {};
    return {cell.data(), cell.size()};
}

/// A pool id is stored as its plain decimal; "012" or "-1" name no pool, and stay texts.
Norvander::JSON::Value source(const Norvander::Sql::Cell &cell)
{
    std::string text = cell.str();
    if (text.empty()) return {};
    // Text that passes is a plain decimal short enough to convert: "12" becomes 12 and "0" becomes
    // 0, while "2147483648" passes here but stays a text because of the range test below.
    bool canonical = text.size() <= 10 && (text.size() == 1 || text[0] != '0') &&
                     text.find_first_not_of("0123456789") == std::string::npos;
    if (canonical && std::stoul(text) <= static_cast<unsigned long>(std::numeric_limits<int32_t>::max()))
        return static_cast<int32_t>(std::stoul(text));
    return text;
}

struct Suppression : Database::Json
{
    explicit Suppression(const Norvander::Sql::Row &row) : Json(row)
    {
        set("code", Value(static_cast<int>(row["code"])));
    }
};

struct Subscription : Database::Json
{
    explicit Subscription(const Norvander::Sql::Row &row) : Json(row) { remove("subscription"); }
};

} // namespace

ErrorData::ErrorData(const Norvander::Sql::Row &row) : Json(row)
{
    set("code", Value(static_cast<int>(row["code"])));
    set("occurrences", Value(static_cast<int>(row["occurrences"])));
    set("enabled", Value(static_cast<bool>(row["enabled"])));
}

ErrorsData::ErrorsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<ErrorData>(*this, rows);
}

SuppressionsData::SuppressionsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<Suppression>(*this, rows);
}

ExternalMtaData::ExternalMtaData(const Norvander::Sql::Row &row) : Json(row)
{
    set("connect_port", Value(static_cast<int>(row["connect_port"])));
}

ExternalMtasData::ExternalMtasData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<ExternalMtaData>(*this, rows);
}

PausedData::PausedData(const Norvander::Sql::Rows &rows) : Json(rows)
{
    int index = 0;
    for (const auto &row : rows)
    {
        // the element is shared: changing it changes the array
        auto pause = get(index++);
        // Only the members go; their values are read again from row under the new names. Element
        // and row stay paired because both follow the result's order.
        pause.remove("localip");
        pause.remove("target");
        pause.set("tag", textOrNull(row["tag"]));
        pause.set("from", source(row["localip"]));
        pause.set("to", textOrNull(row["target"]));
    }
}

SubscriptionsData::SubscriptionsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    fill<Subscription>(*this, rows);
}

} // namespace Web
