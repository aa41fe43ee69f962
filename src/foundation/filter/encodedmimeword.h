#pragma once
#include "foundation/filter/mimeheaderencoding.h"

#include <cstddef>
#include <string>

namespace Norvander::Filter
{

/**
 * Encodes as much of a text as fits in `space` characters into one Q-encoded UTF-8
 * word "=?utf-8?q?...?=". A UTF-8 character is never split between two words.
 * Throws std::runtime_error "available space is too small for one word" when
 * `space` is below 13 or not even one byte fits.
 */
class EncodedMimeWord
{
public:
    EncodedMimeWord(const char *data, size_t size, size_t space, const MimeHeaderEncoding &encoding);
    virtual ~EncodedMimeWord() = default;

    const std::string &text() const { return _text; }
    /// How many input bytes the text represents.
    size_t consumed() const { return _consumed; }

private:
    std::string _text;
    size_t _size;
    size_t _consumed = 0;
};

} // namespace Norvander::Filter
