/*
 * Feeds tokens to the selectors until they hand back "{", then to the declarations until they hand
 * back "}"; both braces are consumed here, and only the token after "}" gets null.
 */
#include "css/rule.h"

#include "html/node.h"

namespace Norvander::CSS
{

template <typename Node> Block *Rule<Node>::process(int token, const char *text, size_t length)
{
    if (current == nullptr) return nullptr;
    if (current->process(token, text, length) != nullptr) return this;
    if (current == &selectors && token == '{')
        current = &declarations;
    else if (current == &declarations && token == '}')
        current = nullptr;
    return this;
}

template <typename Node> std::string Rule<Node>::toString() const
{
    return selectors.toString() + "{" + declarations.toString() + "}";
}

template class Rule<Html::Dom::Node>;

} // namespace Norvander::CSS
