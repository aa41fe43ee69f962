#pragma once
#include "foundation/filter/hexdecode.h"

namespace Norvander::Filter
{

/// Every byte is a hex digit; each pair gives one byte. A held first digit waits for the next piece.
class RawHexDecode : public Filter
{
public:
    explicit RawHexDecode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool) override
    {
        size_t total = 0;
        for (size_t i = 0; i < size; ++i)
        {
            if (_state == 0)
            {
                _first = data[i];
                _state = 1;
                continue;
            }
            char byte = hexByte(_first, data[i]);
            total += next->append(&byte, 1, false);
            _state = 0;
        }
        return total;
    }

    /// Whether a first digit is held.
    bool pending() const { return _state != 0; }

private:
    char _first = 0;
    int _state = 0;
};

} // namespace Norvander::Filter
