#pragma once

namespace Threads
{

class Context;

/**
 * The pool of SMTP worker threads as the broker layer and the delivery state
 * reach it. The SMTP layer implements it and owns every context; a context it
 * returns lives as long as the pool.
 */
class Pool
{
public:
    /**
     * The next worker, in turn: 0, 1, ..., n - 1, 0, ... Any thread: jobs are
     * handed out from the main loop and from the broker layer's threads alike.
     */
    virtual Context *get() = 0;

protected:
    ~Pool() = default;
};

} // namespace Threads
