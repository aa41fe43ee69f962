#pragma once
#include <list>
#include <string>

namespace Email
{

/**
 * Texts that MIME objects point into: a list, so that a stored string never
 * moves. Strings are added at the end, and only the last one is ever taken
 * away again.
 */
class Buffers
{
public:
    Buffers() = default;
    /// Starts with `text` as its first buffer.
    explicit Buffers(std::string &&text) { buffers.push_back(std::move(text)); }
    Buffers(const Buffers &) = delete;
    Buffers &operator=(const Buffers &) = delete;
    virtual ~Buffers() = default;

protected:
    std::list<std::string> buffers;
};

} // namespace Email
