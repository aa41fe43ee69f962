#include "foundation/filter/gunzip.h"

#include "foundation/filter/zlib.h"

#include <stdexcept>

namespace Norvander::Filter
{

namespace
{

// Output goes out in pieces of this size from a stack buffer. inflate decodes the
// last few hundred bytes of every output buffer on its slow path, so a much
// smaller buffer costs a quarter of the speed of calling zlib directly.
constexpr size_t outputSize = 65536;

int initialise(z_stream &stream, bool raw)
{
    return Zlib::macroInflateInit2(&stream, raw ? -15 : 31);
}

} // namespace

Gunzip::Gunzip(bool raw, Result *next) : Filter(next)
{
    if (initialise(_stream, raw) == Z_OK) return;
    throw std::runtime_error(_stream.msg != nullptr ? _stream.msg : "gunzip error");
}

Gunzip::~Gunzip()
{
    flush();
    Zlib::inflateEnd(&_stream);
}

size_t Gunzip::run(int flush)
{
    size_t total = 0;
    while (!_ended && !_failed)
    {
        char buffer[outputSize];
        _stream.next_out = reinterpret_cast<Bytef *>(buffer);
        _stream.avail_out = sizeof buffer;
        int result = Zlib::inflate(&_stream, flush);
        if (result != Z_OK && result != Z_STREAM_END)
        {
            // A buffer error only means no progress was possible; anything else is
            // damage. What inflate wrote before it found the damage still goes on,
            // as it would have had the input come in smaller pieces.
            if (result != Z_BUF_ERROR) _failed = true;
            if (_stream.avail_out < sizeof buffer)
                total += next->append(buffer, sizeof buffer - _stream.avail_out, false);
            break;
        }
        total += next->append(buffer, sizeof buffer - _stream.avail_out, false);
        if (result == Z_STREAM_END)
            _ended = true;
        else if (flush == Z_NO_FLUSH && _stream.avail_in == 0 && _stream.avail_out > 0)
            break;
    }
    return total;
}

size_t Gunzip::process(const char *data, size_t size, bool)
{
    return Zlib::sliced(_stream, data, size, [this] { return run(Z_NO_FLUSH); });
}

size_t Gunzip::flush()
{
    _stream.next_in = nullptr;
    _stream.avail_in = 0;
    return run(Z_SYNC_FLUSH);
}

bool Gunzip::reset(bool raw)
{
    Zlib::inflateEnd(&_stream);
    _stream = z_stream{};
    _ended = _failed = false;
    return initialise(_stream, raw) == Z_OK;
}

} // namespace Norvander::Filter
