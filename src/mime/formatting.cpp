/*
 * Reads the text once; the four properties start as true and a byte can only clear them, so an
 * empty text keeps them.
 */
#include "mime/formatting.h"

#include <cctype>
#include <cstring>

namespace Norvander::Mime
{

Formatting::Formatting(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        char c = data[i];
        auto byte = static_cast<unsigned char>(c);
        // strchr also matches its terminating NUL, hence the tests for byte 0, which falls to the
        // last branch.
        if (byte >= 0x80)
            _ascii = false;
        else if (isalnum(byte) || (byte != 0 && strchr("~`!#$%^&*-_+{}|'", c) != nullptr))
            continue;
        else if (c == '/' || c == '?' || c == '=')
            _param = false;
        else if (c == '.')
        {
            _phrase = false;
            // A dot needs a non-dot on both sides: "a.b" passes; ".a", "a." and "a..b" do not.
            if (i == 0 || i + 1 == size || data[i - 1] == '.') _dottedatom = false;
        }
        else if (c == ',')
            _phrase = _dottedatom = false;
        else if (c == ' ')
            _param = _dottedatom = false;
        else if (byte != 0 && strchr("\"()<>@[]\\:;", c) != nullptr)
            _phrase = _param = _dottedatom = false;
        else
            _ascii = _phrase = _param = _dottedatom = false;
    }
}

} // namespace Norvander::Mime
