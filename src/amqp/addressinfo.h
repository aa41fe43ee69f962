#pragma once
#include "amqp/connectionorder.h"
#include <cstddef>
#include <vector>

struct addrinfo;

namespace AMQP
{

/// The resolved candidates of one broker host, in the order in which they are tried.
class AddressInfo
{
    struct addrinfo *_info = nullptr;
    std::vector<const struct addrinfo *> _candidates;

public:
    AddressInfo() = default;
    AddressInfo(const AddressInfo &) = delete;
    AddressInfo &operator=(const AddressInfo &) = delete;
    ~AddressInfo();

    /// The getaddrinfo result code (0 on success).
    int resolve(const char *host, const char *port, const ConnectionOrder &order);
    /// Puts the candidates in `order`; exposed for the tests of the orders.
    void arrange(const ConnectionOrder &order);
    std::size_t size() const { return _candidates.size(); }
    const struct addrinfo *operator[](std::size_t index) const { return _candidates[index]; }
};

} // namespace AMQP
