#include "foundation/filter/stream.h"

namespace Norvander::Filter
{

size_t Stream::append(const char *data, size_t size, bool)
{
    std::streamoff before = _target->tellp();
    _target->write(data, static_cast<std::streamsize>(size));
    std::streamoff after = _target->tellp();
    if (before < 0 || after < 0) return size;
    return static_cast<size_t>(after - before);
}

size_t Stream::flush()
{
    std::streamoff before = _target->tellp();
    _target->flush();
    std::streamoff after = _target->tellp();
    if (before < 0 || after < 0) return 0;
    return static_cast<size_t>(after - before);
}

} // namespace Norvander::Filter
