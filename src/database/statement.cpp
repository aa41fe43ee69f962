#include "database/statement.h"

#include "database/connection.h"
#include "database/tables.h"

namespace Database
{

Text &Text::table(const std::string &name)
{
    // a declared name is a plain identifier, so it can change nothing but what it names
    if (Tables::declaration(name) == nullptr)
        _valid = false;
    else
        _text += name;
    return *this;
}

Text &Text::column(const std::string &table, const std::string &name)
{
    const auto *declared = Tables::declaration(table);
    if (declared == nullptr || declared->columns.count(name) == 0)
        _valid = false;
    else
        _text += name;
    return *this;
}

Statement::Statement(Connection *connection, Norvander::Sql::Constant text, const UpdateFlag &flag)
    : _connection(connection), _statement(connection, text.text()), _flag(flag), _valid(true)
{
}

Statement::Statement(Connection *connection, const Text &text, const UpdateFlag &flag)
    : _connection(connection), _statement(connection, text.str()), _flag(flag), _valid(text.valid())
{
}

bool Statement::execute()
{
    if (!_valid || !_statement.execute()) return false;
    _connection->change(_flag);
    return true;
}

} // namespace Database
