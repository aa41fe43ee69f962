#include "config/version.h"

#include <cctype>

namespace
{

// A fixed-width field, right-aligned, so that a release script can patch the
// version into a built binary without moving anything.
const char placeholder[] = "                      5.16.2";
static_assert(sizeof(placeholder) == 28 + 1, "22 blanks and the version");

} // namespace

const char *external_version()
{
    static const char *retval = []
    {
        const char *text = placeholder;
        while (isspace(static_cast<unsigned char>(*text)))
            ++text;
        return text == placeholder ? "26.15.1" : text;
    }();
    return retval;
}
