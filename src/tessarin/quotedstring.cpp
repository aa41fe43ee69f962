/*
 * Builds the escaped text in one pass, appending to the string it is itself and remembering only
 * the previous input byte, which the question mark rule needs.
 */
#include "tessarin/quotedstring.h"

namespace Tessarin::Internal
{

QuotedString::QuotedString(std::string_view text)
{
    // Room for a few escapes; a text with more of them still grows as needed.
    reserve(text.size() + 20);
    char previous = 0;
    for (const char byte : text)
    {
        switch (byte)
        {
        case '\0':
            append("\\000");
            break;
        case '\a':
            append("\\a");
            break;
        case '\b':
            append("\\b");
            break;
        case '\t':
            append("\\t");
            break;
        case '\n':
            append("\\n");
            break;
        case '\v':
            append("\\v");
            break;
        case '\f':
            append("\\f");
            break;
        case '\r':
            append("\\r");
            break;
        case '"':
            append("\\\"");
            break;
        case '\'':
            append("\\'");
            break;
        case '\\':
            append("\\\\");
            break;
        case '?':
            if (previous == '?') push_back('\\');
            push_back(byte);
            break;
        default:
            push_back(byte);
            break;
        }
        previous = byte;
    }
}

} // namespace Tessarin::Internal
