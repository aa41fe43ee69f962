#pragma once
#include "foundation/filter/filter.h"

#include <vector>

namespace Norvander::Filter
{

/**
 * Collects the output in blocks. Stable pieces over 128 bytes are borrowed, not
 * copied, so what was appended stable must outlive this object. Read it as:
 * collapse(), then data() and size().
 */
class Memory : public Result
{
public:
    class Buffer
    {
    public:
        /// A borrowed block over bytes owned by someone else.
        Buffer(const char *data, size_t size) : data(const_cast<char *>(data)), size(size) {}
        /// An owning block of `capacity` bytes holding a copy of `size` bytes.
        Buffer(size_t capacity, const char *data, size_t size);
        Buffer(Buffer &&other) noexcept;
        Buffer &operator=(Buffer &&other) noexcept;
        Buffer(const Buffer &) = delete;
        Buffer &operator=(const Buffer &) = delete;
        virtual ~Buffer();

        /// 0 for a borrowed block.
        size_t capacity = 0;
        char *data = nullptr;
        size_t size = 0;
    };

    Memory() = default;

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override;

    /// Joins all blocks into one owning block; later appends start new blocks.
    void collapse() const;
    size_t size() const { return _size; }
    /// The first block's bytes (all of them after collapse()), null when nothing was appended.
    const char *data() const { return _buffers.empty() ? nullptr : _buffers.front().data; }
    const std::vector<Buffer> &buffers() const { return _buffers; }

private:
    void start(const char *data, size_t size, bool stable);

    mutable std::vector<Buffer> _buffers;
    size_t _size = 0;
};

} // namespace Norvander::Filter
