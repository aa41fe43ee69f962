/*
 * Chooses a test object from a pseudo-class name and lets it decide whether a node matches. The
 * first identifier or function token given to `Pseudo::process` fixes the implementation; later
 * tokens go to it, and its refusal becomes the null that ends this state. The structural tests
 * look only at the node's sibling links and names.
 */
#include "css/pseudo.h"

#include "css/tokens.h"
#include "html/node.h"

#include <strings.h>

namespace Norvander::CSS
{

// The default takes no token, so a pseudo whose implementation keeps it is complete after its
// name.
template <typename Node> bool PseudoImpl<Node>::process(int, const char *, size_t)
{
    return false;
}

template <typename Node> bool PseudoImpl<Node>::match(const Node &) const
{
    return false;
}

namespace
{

bool sameName(const XML::xmlNode *a, const XML::xmlNode *b)
{
    // strcasecmp must not get null; two nameless nodes count as equal, a nameless and a named one
    // do not.
    if (a->name == nullptr || b->name == nullptr) return a->name == b->name;
    return strcasecmp(reinterpret_cast<const char *>(a->name), reinterpret_cast<const char *>(b->name)) == 0;
}

// Starts beside the node, as it would otherwise find its own name.
bool namedBefore(const XML::xmlNode *node)
{
    for (const XML::xmlNode *sibling = node->prev; sibling != nullptr; sibling = sibling->prev)
        if (sameName(sibling, node)) return true;
    return false;
}

bool namedAfter(const XML::xmlNode *node)
{
    for (const XML::xmlNode *sibling = node->next; sibling != nullptr; sibling = sibling->next)
        if (sameName(sibling, node)) return true;
    return false;
}

} // namespace

template <typename Node> bool FirstChild<Node>::match(const Node &node) const
{
    // A null node passes, here and in the tests below; checking it first protects the dereference.
    return node.node() == nullptr || node.node()->prev == nullptr;
}

template <typename Node> bool LastChild<Node>::match(const Node &node) const
{
    return node.node() == nullptr || node.node()->next == nullptr;
}

template <typename Node> bool OnlyChild<Node>::match(const Node &node) const
{
    return node.node() == nullptr || (node.node()->prev == nullptr && node.node()->next == nullptr);
}

template <typename Node> bool FirstOfType<Node>::match(const Node &node) const
{
    return node.node() == nullptr || !namedBefore(node.node());
}

template <typename Node> bool LastOfType<Node>::match(const Node &node) const
{
    return node.node() == nullptr || !namedAfter(node.node());
}

template <typename Node> bool OnlyOfType<Node>::match(const Node &node) const
{
    return node.node() == nullptr || (!namedBefore(node.node()) && !namedAfter(node.node()));
}

template <typename Node> bool PseudoFunction<Node>::process(int token, const char *text, size_t length)
{
    // The ")" is taken but not stored; the token after it is refused.
    if (closed) return false;
    if (token == ')')
        closed = true;
    else
        arguments.append(text, length);
    return true;
}

template <typename Node> Block *Pseudo<Node>::process(int token, const char *text, size_t length)
{
    // Comes first, so that a second identifier cannot replace the choice.
    if (implementation) return implementation->process(token, text, length) ? this : nullptr;
    if (token == FUNCTION)
    {
        // The token's last character is cut off: "lang(" of length 5 gives "lang". The zero test
        // keeps the subtraction from wrapping.
        implementation = std::make_unique<PseudoFunction<Node>>(std::string(text, length > 0 ? length - 1 : 0));
        return this;
    }
    if (token != IDENT) return nullptr;
    // Relies on the NUL that ends each token's text, as the length is not passed.
    auto is = [text](const char *name) { return strcasecmp(text, name) == 0; };
    if (is("first-child"))
        implementation = std::make_unique<FirstChild<Node>>();
    else if (is("last-child"))
        implementation = std::make_unique<LastChild<Node>>();
    else if (is("only-child"))
        implementation = std::make_unique<OnlyChild<Node>>();
    else if (is("first-of-type"))
        implementation = std::make_unique<FirstOfType<Node>>();
    else if (is("last-of-type"))
        implementation = std::make_unique<LastOfType<Node>>();
    else if (is("only-of-type"))
        implementation = std::make_unique<OnlyOfType<Node>>();
    else
        implementation = std::make_unique<PseudoIdentifier<Node>>(std::string(text, length));
    return this;
}

// Template members defined in this file can be linked from elsewhere only for the node types
// instantiated here.
template class PseudoImpl<Html::Dom::Node>;
template class FirstChild<Html::Dom::Node>;
template class LastChild<Html::Dom::Node>;
template class OnlyChild<Html::Dom::Node>;
template class FirstOfType<Html::Dom::Node>;
template class LastOfType<Html::Dom::Node>;
template class OnlyOfType<Html::Dom::Node>;
template class PseudoIdentifier<Html::Dom::Node>;
template class PseudoFunction<Html::Dom::Node>;
template class Pseudo<Html::Dom::Node>;

} // namespace Norvander::CSS
