#pragma once
/*
 * zlib, opened while the program runs (never linked): the library is opened from
 * `versions` on the first call of any wrapper and stays open until exit; each
 * wrapper binds its entry point on its own first call. A missing library or entry
 * point throws "Method <name> not found ..." from the wrapper, and the next call
 * tries again. Safe to call from any thread; a z_stream belongs to one.
 */
#include "dynamic/library.h"

#include <climits>
#include <cstddef>
#include <zlib.h>

namespace Norvander::Zlib
{

extern const char *versions[];

const Dynamic::Library &library();
bool valid();

/// deflateInit2 as zlib's macro spells it: the underscore entry point with the version and stream size.
int macroDeflateInit2(z_stream *stream, int level, int method, int windowBits, int memLevel, int strategy);
int deflate(z_stream *stream, int flush);
/// Starts a new stream with the settings of the current one, keeping its memory.
int deflateReset(z_stream *stream);
int deflateEnd(z_stream *stream);
/// inflateInit2 as zlib's macro spells it.
int macroInflateInit2(z_stream *stream, int windowBits);
int inflate(z_stream *stream, int flush);
int inflateEnd(z_stream *stream);

/// Hands `size` bytes to `stream` in slices that zlib's 32-bit count holds, calling `run()` after each; returns the
/// sum.
template <typename Run> size_t sliced(z_stream &stream, const char *data, size_t size, Run run)
{
    size_t total = 0;
    while (size > 0)
    {
        auto slice = static_cast<uInt>(size < UINT_MAX ? size : UINT_MAX);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        stream.avail_in = slice;
        total += run();
        data += slice;
        size -= slice;
    }
    return total;
}

} // namespace Norvander::Zlib
