#include "css/declaration.h"

#include "css/tokens.h"

namespace Norvander::CSS
{

Block *Declaration::process(int token, const char *text, size_t length)
{
    if (done) return nullptr;
    switch (token)
    {
    case ':':
        // the first colon separates the name
        if (!value.empty()) value.push_back(':');
        return this;
    case ';':
    case '}':
        done = true;
        if (!value.empty() && value.back() == ' ') value.pop_back();
        // the enclosing states must see the closing brace too
        return token == ';' ? this : nullptr;
    case S:
        if (!value.empty() && value.back() != ' ') value.push_back(' ');
        return this;
    case IMPORTANT_SYM:
        important = true;
        return this;
    default:
        value.append(text, length);
        return this;
    }
}

std::string Declaration::toString() const
{
    return important ? value + "!important" : value;
}

} // namespace Norvander::CSS
