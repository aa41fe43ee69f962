#include "mime/addresslist.h"

#include "mime/comment.h"
#include "mime/quotedstring.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

size_t AddressList::skip(const char *data, size_t size, const char *stops)
{
    size_t position = 0;
    try
    {
        while (position < size && !stop(stops, data[position]))
        {
            if (data[position] == '(')
                position += Comment(data + position, size - position).size;
            else if (data[position] == '"')
                position += QuotedString(data + position, size - position).size;
            else
                ++position;
        }
    }
    catch (const std::runtime_error &)
    {
        return size;
    }
    return position;
}

} // namespace Norvander::Mime
