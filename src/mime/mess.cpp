/*
 * Measures a run of junk by stepping over single bytes and over whole comments and quoted strings.
 */
#include "mime/mess.h"

#include "mime/comment.h"
#include "mime/quotedstring.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

Mess::Mess(const char *data, size_t size, const char *delimiters)
{
    while (this->size < size)
    {
        char c = data[this->size];
        // strchr also matches the set's terminating NUL, so without the first test a NUL byte
        // would pass for a delimiter.
        if (c != '\0' && strchr(delimiters, c) != nullptr) return;
        try
        {
            if (c == '(')
                this->size += Comment(data + this->size, size - this->size).size;
            else if (c == '"')
                this->size += QuotedString(data + this->size, size - this->size).size;
            else
                ++this->size;
        }
        catch (const std::runtime_error &)
        {
            this->size = size;
        }
    }
}

} // namespace Norvander::Mime
