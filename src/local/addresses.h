#pragma once
#include "local/address.h"

#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/// The local-delivery rules in row order; the first that matches a recipient applies.
class Addresses
{
public:
    /// A row that cannot be read fails the whole group (the error leaves).
    Addresses(Norvander::Sql::Connection &connection, Database::Rabbit &rabbit);
    Addresses(const Addresses &) = delete;
    Addresses &operator=(const Addresses &) = delete;
    virtual ~Addresses() = default;

    const std::vector<Address> &addresses() const { return _addresses; }

private:
    std::vector<Address> _addresses;
};

} // namespace Local
