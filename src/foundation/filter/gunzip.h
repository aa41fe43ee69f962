#pragma once
#include "foundation/filter/filter.h"

#include <zlib.h>

namespace Norvander::Filter
{

/**
 * Decompresses the gzip format (not zlib-wrapped data), or a raw deflate stream.
 * Corrupt input stops the output silently and bytes after the end of the stream
 * are ignored; so a consumer that must not take a damaged or cut stream for a
 * shorter valid one asks complete() after the last piece.
 */
class Gunzip : public Filter
{
public:
    /// Throws std::runtime_error when zlib is missing or refuses the stream.
    Gunzip(bool raw, Result *next);
    ~Gunzip() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    /// Passes on what zlib can still produce; does not flush the next sink.
    size_t flush() override;

    /// True once the stream reached its end with a valid trailer (gzip: CRC and length checked).
    bool complete() const { return _ended; }
    /// True when zlib rejected the input; the output stopped there.
    bool failed() const { return _failed; }

    bool reset(bool raw);

private:
    size_t run(int flush);

    z_stream _stream{};
    bool _ended = false;
    bool _failed = false;
};

} // namespace Norvander::Filter
