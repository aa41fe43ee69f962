#include "mime/whitespace.h"

#include "mime/comment.h"

#include <cctype>

namespace Norvander::Mime
{

Whitespace::Whitespace(const char *data, size_t size, bool comments)
{
    while (this->size < size)
    {
        char c = data[this->size];
        if (isspace(static_cast<unsigned char>(c)))
            ++this->size;
        else if (comments && c == '(')
            this->size += Comment(data + this->size, size - this->size).size;
        else
            break;
    }
}

} // namespace Norvander::Mime
