#pragma once
#include "threads/pool.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Doubles
{

/**
 * A worker pool for tests, until the SMTP layer's own lands: `get` hands out the
 * given contexts in turn, from any thread, and records what it handed out. The
 * contexts are not owned.
 */
class Pool : public Threads::Pool
{
public:
    explicit Pool(std::vector<Threads::Context *> contexts) : _contexts(std::move(contexts)) {}

    Threads::Context *get() override;

    /// Every context handed out, in the order of the calls.
    std::vector<Threads::Context *> handed() const;

private:
    const std::vector<Threads::Context *> _contexts;
    mutable std::mutex _mutex;
    uint64_t _counter = 0;
    std::vector<Threads::Context *> _handed;
};

} // namespace Doubles
