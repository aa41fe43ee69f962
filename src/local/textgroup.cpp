#include "local/textgroup.h"

#include "local/iprangegroup.h"
#include "local/mxpatterngroup.h"
#include "sql/connection.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"

namespace Local
{

TextGroup::TextGroup(Norvander::Sql::Connection &connection, const Norvander::Sql::Row &row, const char *query,
                     const char *column, Accept accept)
    : _id(static_cast<unsigned long>(row["id"])), _name(row["name"].str())
{
    Norvander::Sql::Statement statement(&connection, query);
    statement << static_cast<unsigned long>(_id);
    for (const auto &text : Norvander::Sql::Rows(statement))
    {
        _hash.add(text);
        if (auto kept = accept(*this, text[column].str())) _texts.insert(std::move(*kept));
    }
}

template <typename Group> TextGroups<Group>::TextGroups(Norvander::Sql::Connection &connection, const char *query)
{
    for (const auto &row : Norvander::Sql::Rows(&connection, query))
    {
        _hash.add(row);
        try
        {
            _groups.emplace_back(connection, row);
            _hash.add(_groups.back().hash());
        }
        catch (...)
        {
        }
    }
}

template class TextGroups<MxPatternGroup>;
template class TextGroups<IpRangeGroup>;

} // namespace Local
