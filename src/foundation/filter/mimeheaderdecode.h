#pragma once
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/strip.h"

#include <string>

namespace Norvander::Filter
{

/**
 * Turns a header value that may hold encoded words in any charset into UTF-8.
 * Whitespace runs become one space, whitespace between two adjacent encoded words
 * is dropped, and leading and trailing whitespace disappears. Complete after
 * flush() or destruction; one object per value.
 */
class MimeHeaderDecode : public Filter
{
public:
    class Decoder : public Filter
    {
    public:
        Decoder(std::string charset, Result *next) : Filter(next), _charset(std::move(charset)) {}

        using Filter::process;
        /// Takes exactly one non-empty word.
        size_t process(const char *word, size_t size, bool stable) override;

    private:
        std::string _charset;
        size_t _count = 0;
        bool _previousEncoded = false;
    };

    explicit MimeHeaderDecode(Result *next);

private:
    Decoder _decoder;
    Strip _strip;
    BufferUntil _buffer;
};

} // namespace Norvander::Filter
