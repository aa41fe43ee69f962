#pragma once
#include "foundation/filter/filter.h"

#include <string>

namespace Norvander::Filter
{

/**
 * Passes whole words: the delimiter bytes (and a zero byte) end a word and are
 * dropped; an unfinished word is held until the next delimiter, flush() or
 * destruction. After a delimiter the held size is {1, 1}: the one separator that
 * a word-wrapping consumer writes in place of the dropped delimiters.
 */
class BufferUntil : public Filter
{
public:
    /// `delimiters` is not copied and must outlive the filter.
    BufferUntil(Result *next, const char *delimiters) : Filter(next), _delimiters(delimiters) {}
    ~BufferUntil() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    size_t flush() override;

    /// The size of the held start of a word, plus the separator counted after a delimiter.
    const BufferSize &held() const { return _held; }
    const std::string &buffer() const { return _buffer; }
    void hold(const BufferSize &size) { _held = size; }

private:
    bool delimiter(char c) const { return c == '\0' || strchr(_delimiters, c) != nullptr; }

    const char *_delimiters;
    std::string _buffer;
    BufferSize _held{0, 0};
};

} // namespace Norvander::Filter
