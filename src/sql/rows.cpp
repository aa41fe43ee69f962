/*
 * Both constructors end in the engine's query(), which returns with the rows already buffered; a
 * statement is checked first, so an invalid one never reaches the engine.
 */
#include "sql/rows.h"
#include "sql/connection.h"
#include "sql/connectionimpl.h"
#include "sql/statement.h"

#include <stdexcept>

namespace Norvander::Sql
{

Rows::Rows(Connection *connection, const char *text, size_t size) : _result(connection->impl().query(text, size)) {}

Rows::Rows(const Statement &statement)
{
    if (!statement.valid()) throw std::runtime_error("invalid query");
    _result = statement.connection()->impl().query(statement.text().data(), statement.text().size());
}

} // namespace Norvander::Sql
