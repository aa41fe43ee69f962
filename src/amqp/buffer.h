#pragma once
#include <cstddef>

namespace AMQP
{

/// A read-only view of octets. Views do no range checks of their own: InBuffer checks before every read.
class Buffer
{
public:
    virtual ~Buffer() = default;
    virtual size_t size() const = 0;
    virtual char byte(size_t pos) const = 0;
    virtual const char *data(size_t pos, size_t size) const = 0;
    virtual void *copy(size_t pos, size_t size, void *output) const = 0;
};

} // namespace AMQP
