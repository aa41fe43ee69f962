/*
 * Splits text at each "&" and hands every piece to add(); "a=1&&b" gives "a=1", an empty piece and
 * "b".
 */
#include "httpd/variables.h"

#include <cstring>

namespace Norvander::Httpd
{

void Variables::parse(const char *text, size_t size)
{
    size_t at = 0;
    while (at < size)
    {
        const char *end = static_cast<const char *>(memchr(text + at, '&', size - at));
        size_t length = end ? static_cast<size_t>(end - (text + at)) : size - at;
        add(text + at, length);
        at += length + 1;
    }
}

} // namespace Norvander::Httpd
