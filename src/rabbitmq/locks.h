#pragma once
#include <mutex>
#include <set>
#include <string>

namespace RabbitMQ
{

/**
 * The names of the temporary queues in use in this process, so that no two
 * parking places declare the same queue. One instance, made on first use; every
 * operation takes its own lock and may be called from any thread.
 */
class Locks
{
public:
    static Locks &instance();

    Locks(const Locks &) = delete;
    Locks &operator=(const Locks &) = delete;

    /// Takes the name; false, and nothing changed, when it is in use already.
    bool enter(const std::string &name);
    /// Gives the name back; nothing when it was not in use.
    void leave(const std::string &name);
    bool contains(const std::string &name) const;

private:
    Locks() = default;

    mutable std::mutex _mutex;
    std::set<std::string> _names;
};

} // namespace RabbitMQ
