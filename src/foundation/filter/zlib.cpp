#include "foundation/filter/zlib.h"

#include "dynamic/function.h"

namespace Norvander::Zlib
{

namespace
{
// The interface version the calls are made against and the size of its stream
// record; the library compares both with its own before it accepts a stream.
const char *interfaceVersion = "1.2.11";
constexpr int streamSize = 112;
static_assert(sizeof(z_stream) == streamSize, "z_stream layout differs from the one the calls announce");
} // namespace

const char *versions[] = {"libz.so",       "libz.so.1",       "libz.so.1.3", "libz.so.1.2.11",
                          "libz.so.1.2.8", "libz.so.1.2.3.4", nullptr};

const Dynamic::Library &library()
{
    static Dynamic::Library zlib(versions);
    return zlib;
}

bool valid()
{
    return library().valid();
}

int macroDeflateInit2(z_stream *stream, int level, int method, int windowBits, int memLevel, int strategy)
{
    static Dynamic::Function<int(z_stream *, int, int, int, int, int, const char *, int)> function(library(),
                                                                                                   "deflateInit2_");
    return function(stream, level, method, windowBits, memLevel, strategy, interfaceVersion, streamSize);
}

int deflate(z_stream *stream, int flush)
{
    static Dynamic::Function<int(z_stream *, int)> function(library(), "deflate");
    return function(stream, flush);
}

int deflateReset(z_stream *stream)
{
    static Dynamic::Function<int(z_stream *)> function(library(), "deflateReset");
    return function(stream);
}

int deflateEnd(z_stream *stream)
{
    static Dynamic::Function<int(z_stream *)> function(library(), "deflateEnd");
    return function(stream);
}

int macroInflateInit2(z_stream *stream, int windowBits)
{
    static Dynamic::Function<int(z_stream *, int, const char *, int)> function(library(), "inflateInit2_");
    return function(stream, windowBits, interfaceVersion, streamSize);
}

int inflate(z_stream *stream, int flush)
{
    static Dynamic::Function<int(z_stream *, int)> function(library(), "inflate");
    return function(stream, flush);
}

int inflateEnd(z_stream *stream)
{
    static Dynamic::Function<int(z_stream *)> function(library(), "inflateEnd");
    return function(stream);
}

} // namespace Norvander::Zlib
