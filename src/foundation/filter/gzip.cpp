/*
 * Drives zlib's deflate through a 4096-byte stack buffer and appends what it produces to the next
 * sink. Input enters through process(), flush() pushes out what zlib holds, and finish() or the
 * destructor ends the stream, so the next sink must still exist when the filter is destroyed.
 */
#include "foundation/filter/gzip.h"

#include "foundation/filter/zlib.h"

#include <stdexcept>

namespace Norvander::Filter
{

namespace
{

int initialise(z_stream &stream, bool raw)
{
    // In zlib's window bits a negative value means raw deflate and an added 16 means a gzip
    // wrapper, so both choices use a 15-bit window.
    return Zlib::macroDeflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -15 : 31, 8, Z_DEFAULT_STRATEGY);
}

} // namespace

Gzip::Gzip(bool raw, Result *next) : Filter(next)
{
    if (initialise(_stream, raw) == Z_OK) return;
    throw std::runtime_error(_stream.msg != nullptr ? _stream.msg : "gzip error");
}

Gzip::~Gzip()
{
    end();
    Zlib::deflateEnd(&_stream);
}

void Gzip::end()
{
    _stream.next_in = nullptr;
    _stream.avail_in = 0;
    int result;
    do
    {
        char buffer[4096];
        _stream.next_out = reinterpret_cast<Bytef *>(buffer);
        _stream.avail_out = sizeof buffer;
        result = Zlib::deflate(&_stream, Z_FINISH);
        size_t produced = sizeof buffer - _stream.avail_out;
        // Under Z_FINISH, Z_OK means that the buffer filled up before the end of the stream, so
        // the loop goes round again with an empty one.
        if (result == Z_OK || result == Z_STREAM_END) next->append(buffer, produced, false);
    } while (result == Z_OK);
}

bool Gzip::finish()
{
    end();
    return Zlib::deflateReset(&_stream) == Z_OK;
}

// Runs deflate over the current input until zlib has taken it all (no flush) or
// has nothing more to give (sync flush); an error ends the loop silently.
size_t Gzip::run(int flush)
{
    size_t total = 0;
    for (;;)
    {
        char buffer[4096];
        _stream.next_out = reinterpret_cast<Bytef *>(buffer);
        _stream.avail_out = sizeof buffer;
        int result = Zlib::deflate(&_stream, flush);
        // For a sync flush this is the normal way out: zlib returns Z_BUF_ERROR once it can make
        // no more progress.
        if (result != Z_OK && result != Z_STREAM_END) break;
        total += next->append(buffer, sizeof buffer - _stream.avail_out, false);
        if (result == Z_STREAM_END) break;
        if (flush == Z_NO_FLUSH && _stream.avail_in == 0) break;
    }
    return total;
}

size_t Gzip::process(const char *data, size_t size, bool)
{
    return Zlib::sliced(_stream, data, size, [this] { return run(Z_NO_FLUSH); });
}

size_t Gzip::flush()
{
    _stream.next_in = nullptr;
    _stream.avail_in = 0;
    return run(Z_SYNC_FLUSH);
}

bool Gzip::reset(bool raw)
{
    Zlib::deflateEnd(&_stream);
    // Zeroed allocator fields make zlib use its default allocation in the init call.
    _stream = z_stream{};
    return initialise(_stream, raw) == Z_OK;
}

} // namespace Norvander::Filter
