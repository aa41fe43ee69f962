#pragma once
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/mimeheaderencoding.h"
#include "foundation/filter/strip.h"

#include <string>

namespace Norvander::Filter
{

/**
 * Encodes a header value: words that can travel plainly are written as they are,
 * runs of other words become Q-encoded UTF-8 words of at most 75 characters, and
 * the value is folded with "\r\n " within `lineLength` (at least 14). `used` is
 * what already stands on the first line (the header name and ": "). The output is
 * complete after flush() or destruction. One object per header value.
 */
class MimeHeaderEncode : public Filter
{
public:
    class Encoder : public Filter
    {
    public:
        Encoder(size_t used, size_t lineLength, const MimeHeaderEncoding &encoding, Result *next);

        using Filter::process;
        /// Takes exactly one non-empty word.
        size_t process(const char *word, size_t size, bool stable) override;
        size_t flush() override;

        bool printable(const char *data, size_t size) const;
        size_t nextline();
        size_t flushBuffer();

    private:
        size_t _lineLength;
        std::string _pending;
        size_t _remaining;
        bool _lineStart = true;
        MimeHeaderEncoding _encoding;
        const char *_specials;
    };

    MimeHeaderEncode(size_t used, size_t lineLength, const MimeHeaderEncoding &encoding, Result *next);

private:
    Encoder _encoder;
    Strip _strip;
    BufferUntil _buffer;
};

} // namespace Norvander::Filter
