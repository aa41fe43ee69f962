#include "smtp/messagedata.h"

namespace Smtp
{

Data::Data(uint64_t maximum, bool bareLf)
    : _maximum(maximum), _decoder(
                             this, [this](size_t end) { _end = end; }, bareLf)
{
}

size_t Data::feed(const char *data, size_t size)
{
    _decoder.process(data, size, false);
    return _end > 0 ? _end : size;
}

size_t Data::append(const char *data, size_t size, bool stable)
{
    (void)stable;
    if (_overflow) return size;
    _text.append(data, size);
    if (_text.size() > _maximum)
    {
        _overflow = true;
        std::string().swap(_text);
    }
    return size;
}

void Data::top(const std::string &lines)
{
    // in place: the block grew by doubling, so there is room for a field more often than not
    _text.replace(0, _top, lines);
    _top = lines.size();
}

void Data::clear()
{
    std::string().swap(_text);
    _decoder.reset();
    _end = 0;
    _top = 0;
    _overflow = false;
}

} // namespace Smtp
