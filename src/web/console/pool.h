#pragma once

namespace Web
{

/**
 * The console's WebSocket pool, which the SMTP workers and the console's routes hand their live streams to. This
 * build has no console and so no streams: the pool holds nothing and runs no thread, and exists so that the
 * application is put together, and taken apart, in the order the console will need.
 */
class Pool
{
public:
    Pool() = default;
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    virtual ~Pool() = default;
};

} // namespace Web
