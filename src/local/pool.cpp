#include "local/pool.h"

#include "local/deliveryqueries.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <stdexcept>

namespace Local
{

namespace
{

bool allowed(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

void Pool::check(const std::string &name)
{
    if (name.empty()) throw std::runtime_error("pool name cannot be empty");
    for (char c : name)
        if (!allowed(c)) throw std::runtime_error("invalid character in pool name");
}

Pool::Pool(Norvander::Sql::Connection &connection, uint64_t id, std::string name) : _id(id), _name(std::move(name))
{
    check(_name);

    Norvander::Sql::Statement statement(&connection, Database::q_select_pool_ips);
    // The id came from a signed column: give it back its sign.
    statement << Norvander::Sql::BigInteger(static_cast<int64_t>(_id));
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        _hash.add(row);
        try
        {
            _ips.emplace_back(row["localip"].str().c_str(), false);
        }
        catch (const std::exception &)
        {
            // an address that does not parse is no address of the pool
        }
    }
}

} // namespace Local
