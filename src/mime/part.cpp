#include "mime/part.h"

#include "mime/parseerror.h"
#include "mime/separator.h"

#include <cstring>
#include <string_view>

namespace Norvander::Mime
{

namespace
{
/// Where the delimiter line that starts at `end` (past the delimiter text and a closing "--") ends; 0 when it is none.
size_t lineEnd(const char *data, size_t size, size_t end)
{
    while (end < size && (data[end] == ' ' || data[end] == '\t'))
        ++end;
    if (end == size) return end;
    if (data[end] == '\n') return end + 1;
    if (data[end] != '\r') return 0;
    const void *lf = memchr(data + end, '\n', size - end);
    return lf == nullptr ? size : static_cast<const char *>(lf) - data + 1;
}
} // namespace

Part::Part(const Separator &separator, const char *data, size_t size, uint32_t depth)
    : data(data), depth(depth), enclosing(&separator)
{
    std::string_view text(data, size);
    const std::string &delimiter = separator.delimiter;
    for (size_t from = 0;; ++from)
    {
        size_t found = text.find(delimiter, from);
        if (found == std::string_view::npos) throw ParseError("Didn't find a next boundary", size);
        from = found;
        // a delimiter line starts a line: the same text inside one is part of the body
        if (found > 0 && data[found - 1] != '\n') continue;
        size_t end = found + delimiter.size();
        bool closing = end + 1 < size && data[end] == '-' && data[end + 1] == '-';
        if (size_t line = lineEnd(data, size, closing ? end + 2 : end); line != 0)
        {
            this->size = found;
            consumed = line;
            last = closing;
            return;
        }
    }
}

} // namespace Norvander::Mime
