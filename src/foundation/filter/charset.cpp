/*
 * Runs each piece through one iconv descriptor in chunks of up to 1024 output bytes, carrying an
 * unfinished sequence over to the next call in _pending.
 */
#include "foundation/filter/charset.h"

#include <cerrno>
#include <stdexcept>

namespace Norvander::Filter
{

Charset::Charset(const char *from, const char *to, Result *next)
    : Filter(next), _descriptor(iconv_open((std::string(to) + "//TRANSLIT").c_str(), from))
{
    if (_descriptor == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("Conversion not possible");
}

Charset::~Charset()
{
    iconv_close(_descriptor);
}

size_t Charset::process(const char *data, size_t size, bool)
{
    std::string joined;
    if (!_pending.empty())
    {
        // The held bytes go in front of the new ones; `joined` lives to the end of the call
        // because `data` now points into it.
        joined = std::move(_pending);
        _pending.clear();
        joined.append(data, size);
        data = joined.data();
        size = joined.size();
    }
    size_t total = 0;
    auto *in = const_cast<char *>(data);
    size_t left = size;
    while (left > 0)
    {
        char buffer[1024];
        char *out = buffer;
        size_t room = sizeof buffer;
        size_t result = iconv(_descriptor, &in, &left, &out, &room);
        // errno is saved at once, since the append() below may change it. E2BIG only means the
        // buffer was full, so the loop goes on with the input that is left.
        int error = result == static_cast<size_t>(-1) ? errno : 0;
        if (out > buffer) total += next->append(buffer, static_cast<size_t>(out - buffer), false);
        if (error == EILSEQ)
        {
            ++in;
            --left;
        }
        else if (error == EINVAL)
        {
            _pending.assign(in, left);
            break;
        }
        else if (error != E2BIG)
            break;
    }
    return total;
}

} // namespace Norvander::Filter
