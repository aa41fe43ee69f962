#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Norvander::Mime
{

/**
 * Walks a list of items separated by a delimiter, skipping white space and empty
 * items. The callback reads one item and returns the bytes it took; 0 (or a
 * throw, which leaves parse) ends the walk. Two items without a delimiter between
 * them end the walk before the second.
 */
class DelimDetector
{
public:
    DelimDetector(char delimiter, std::function<size_t(const char *, size_t)> callback)
        : callback(std::move(callback)), delimiter(delimiter)
    {
    }
    virtual ~DelimDetector() = default;

    /// The bytes taken, also added to `total`.
    uint64_t parse(const char *data, size_t size);

    std::function<size_t(const char *, size_t)> callback;
    char delimiter;
    uint64_t total = 0;
};

} // namespace Norvander::Mime
