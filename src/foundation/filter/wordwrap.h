#pragma once
#include "foundation/filter/bufferuntil.h"
#include "foundation/filter/linelength.h"
#include "foundation/filter/strip.h"

namespace Norvander::Filter
{

/**
 * Folds text at whitespace so that lines stay within the character limit: runs of
 * whitespace become one space or one "\r\n " fold, whitespace at the start and end
 * disappears. A word longer than the limit is written whole on its own line. The
 * byte limit is carried, not used. Destruction writes the held word and flushes.
 */
class WordWrap : public LineLength
{
public:
    class Encoder : public Filter
    {
    public:
        Encoder(LineLength *target, const BufferSize &limit) : Filter(target), _limit(limit), _position(target->size())
        {
        }

        using Filter::process;
        size_t process(const char *data, size_t size, bool stable) override;

        const BufferSize &position() const { return _position; }
        const BufferSize &limit() const { return _limit; }

    private:
        BufferSize _limit;
        BufferSize _position;
        bool _first = true;
    };

    WordWrap(LineLength *target, const BufferSize &limit);

    /// Where the line would stand if the held word were written now.
    BufferSize size() const override;

private:
    Encoder _encoder;
    Strip _strip;
    BufferUntil _buffer;
};

} // namespace Norvander::Filter
