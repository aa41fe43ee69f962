/*
 * Measures the comment that opens a text by counting nested parentheses, and throws when it never
 * closes.
 */
#include "mime/comment.h"

#include <stdexcept>

namespace Norvander::Mime
{

Comment::Comment(const char *data, size_t size)
{
    if (size == 0 || data[0] != '(') return;
    size_t depth = 1;
    for (size_t i = 1; i < size; ++i)
    {
        switch (data[i])
        {
        case '(':
            ++depth;
            break;
        case ')':
            if (--depth == 0)
            {
                // The closing parenthesis is included: "(a(b)c)d" gives 7.
                this->size = i + 1;
                return;
            }
            break;
        case '\\':
            // Stepping over the escaped byte keeps "\)" from changing the depth.
            if (++i == size) throw std::runtime_error("invalid comment (escaped character missing after backslash)");
            break;
        default:
            break;
        }
    }
    throw std::runtime_error("unfinished comment");
}

} // namespace Norvander::Mime
