#pragma once
#include <cstring>

namespace AMQP
{

/// The order in which the resolved addresses of a broker are tried (option "connectionOrder").
class ConnectionOrder
{
public:
    enum Order
    {
        standard,
        random,
        ascending,
        descending,
    };

private:
    Order _order = standard;

public:
    /// Unknown texts, and texts in another case, keep the resolver's order.
    explicit ConnectionOrder(const char *text)
    {
        if (text == nullptr) return;
        if (std::strcmp(text, "random") == 0)
            _order = random;
        else if (std::strcmp(text, "ascending") == 0 || std::strcmp(text, "asc") == 0)
            _order = ascending;
        else if (std::strcmp(text, "descending") == 0 || std::strcmp(text, "desc") == 0)
            _order = descending;
    }
    Order order() const { return _order; }
};

} // namespace AMQP
