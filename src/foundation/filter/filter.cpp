/*
 * Feeds an input stream to a sink or a filter through one shared read loop that adds up what each
 * call accepted.
 */
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

namespace
{

template <typename Sink> size_t readAll(std::istream &stream, Sink &&sink)
{
    if (!stream.good()) return 0;
    size_t total = 0;
    char buffer[4096];
    do
    {
        stream.read(buffer, sizeof buffer);
        // The last read may be short or empty, so gcount() gives the real size; exactly 4096 bytes
        // of input lead to a second call with size 0.
        total += sink(buffer, static_cast<size_t>(stream.gcount()));
    } while (stream.good());
    return total;
}

} // namespace

size_t Result::append(std::istream &stream)
{
    return readAll(stream, [this](const char *data, size_t size) { return append(data, size, false); });
}

size_t Filter::process(std::istream &stream)
{
    return readAll(stream, [this](const char *data, size_t size) { return process(data, size, false); });
}

} // namespace Norvander::Filter
