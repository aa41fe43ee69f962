/*
 * Reads selector lists token by token and tests them from right to left. A token goes from
 * Selectors down through the open Selector and compound to the part being read; null hands it back
 * up, and the level above decides what it starts or ends. A test begins at the rightmost compound,
 * which checks the node itself and then asks its left neighbour about the previous sibling, the
 * parent or the ancestors. Match carries the nesting depth and the answers through this recursion.
 */
#include "css/selector.h"

#include "css/tokens.h"
#include "html/node.h"

#include <cstring>
#include <strings.h>

namespace Norvander::CSS
{

template <typename Node> Block *SimpleSelector<Node>::process(int token, const char *text, size_t length)
{
    if (current != nullptr && current->process(token, text, length) != nullptr) return this;
    // A part that refuses the token is finished; the same token is then read below and may open
    // the next part.
    current = nullptr;
    switch (token)
    {
    case '*':
        name.push_back('*');
        break;
    case '.':
        current = &classes.emplace_back();
        break;
    case ':':
        current = &pseudos.emplace_back();
        break;
    case '[':
        current = &attributes.emplace_back();
        break;
    case IDENT:
        name.assign(text, length);
        break;
    case HASH:
    {
        Lowercase id;
        // Skips the "#": for "#top" the length is 4 and 3 bytes are kept, while a length of 0 must
        // not wrap around.
        id.assign(text + 1, length > 0 ? length - 1 : 0);
        ids.push_back(std::move(id));
        break;
    }
    case S:
        // In "a > b" the blank after "a" ends that compound, but the one after ">" meets a still
        // empty compound and is skipped, so "b" lands in the compound that holds ">".
        return empty() ? this : nullptr;
    default:
        return nullptr;
    }
    return this;
}

template <typename Node> std::string SimpleSelector<Node>::toString() const
{
    std::string out = name;
    for (const Identifier &item : classes)
        out.append(".").append(item.toString());
    for (const std::string &id : ids)
        out.append("#").append(id);
    for (const Attribute<Node> &attribute : attributes)
        out.append("[").append(attribute.toString()).append("]");
    for (const Pseudo<Node> &pseudo : pseudos)
        out.append(":").append(pseudo.toString());
    return out;
}

template <typename Node> bool SimpleSelector<Node>::match(const Node &node) const
{
    Match context;
    return match(node, context);
}

template <typename Node> bool SimpleSelector<Node>::empty() const
{
    return name.empty() && classes.empty() && ids.empty() && attributes.empty() && pseudos.empty();
}

template <typename Node> uint32_t SimpleSelector<Node>::specificity() const
{
    // "a.b#c" gives 1 + 256 + 65536 = 65793. The shares are plainly added, so 256 classes weigh as
    // much as one id.
    uint32_t sum = 65536u * uint32_t(ids.size()) + 256u * uint32_t(classes.size() + attributes.size());
    if (!name.empty() && name != "*") sum += 1;
    for (const Pseudo<Node> &pseudo : pseudos)
        if (pseudo.implementation) sum += pseudo.implementation->specificity();
    return sum;
}

namespace
{

/// Whether one of the blank-separated words of `text` equals `word` without regard to case.
bool hasClass(const char *text, const std::string &word)
{
    for (const char *p = text; *p != '\0';)
    {
        while (*p == ' ')
            ++p;
        const char *start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        if (p > start && equalFold(start, size_t(p - start), word.data(), word.size())) return true;
    }
    return false;
}

} // namespace

template <typename Node> bool SimpleSelector<Node>::own(const Node &node, Match &context) const
{
    const XML::xmlNode *self = node.node();
    if (!name.empty() && name != "*" && self != nullptr && self->name != nullptr &&
        strcasecmp(name.c_str(), reinterpret_cast<const char *>(self->name)) != 0)
        return false;
    if (!classes.empty())
    {
        AttributeValue value(self, "class", context.inPlace);
        if (value.get() == nullptr) return false;
        for (const Identifier &item : classes)
            if (!hasClass(value.get(), item)) return false;
    }
    if (!ids.empty())
    {
        AttributeValue value(self, "id", context.inPlace);
        if (value.get() == nullptr) return false;
        // The whole value is one id, so "#a#b" matches no node.
        for (const std::string &id : ids)
            if (!equalFold(id.data(), id.size(), value.get(), strlen(value.get()))) return false;
    }
    for (const Attribute<Node> &attribute : attributes)
        if (!attribute.match(node, context)) return false;
    for (const Pseudo<Node> &pseudo : pseudos)
        if (!pseudo.implementation || !pseudo.implementation->match(node)) return false;
    return true;
}

template <typename Node> std::string NextSelector<Node>::toString() const
{
    std::string out(1, combinator == 0 ? ' ' : combinator);
    out += SimpleSelector<Node>::toString();
    return out;
}

template <typename Node> bool NextSelector<Node>::decide(const XML::xmlNode *node, Match &context) const
{
    Node handle(const_cast<XML::xmlNode *>(node));
    // the first compound tests only its node: nothing to gain from remembering
    if (!chained) return previous->match(handle, context);
    if (context.depth == 0)
    {
        // the rightmost compound asks about each node once: only answers further left are asked again
        ++context.depth;
        bool matched = previous->match(handle, context);
        // Back to 0, or the rightmost compound's next question would be treated as one from
        // further left.
        --context.depth;
        return matched;
    }
    // Decided is kept apart from Matched so that a remembered "no" differs from a node not asked
    // yet.
    uint8_t known = context.known(previous, node);
    if ((known & Match::Decided) != 0) return (known & Match::Matched) != 0;
    ++context.depth;
    bool matched = previous->match(handle, context);
    --context.depth;
    context.learn(previous, node, matched ? Match::Decided | Match::Matched : Match::Decided);
    return matched;
}

template <typename Node> bool NextSelector<Node>::walk(const XML::xmlNode *start, Match &context) const
{
    // the rightmost compound walks once per test; only walks further left repeat
    if (context.depth == 0)
    {
        for (const XML::xmlNode *node = start; node != nullptr; node = node->parent)
            if (decide(node, context)) return true;
        return false;
    }
    // Nested walks share one trail; each owns the part from its mark on and cuts it off again at
    // the end. An index stays valid when the vector grows.
    size_t mark = context.trail.size();
    bool found = false;
    for (const XML::xmlNode *node = start; node != nullptr; node = node->parent)
    {
        uint8_t known = context.known(previous, node);
        if ((known & Match::Walked) != 0)
        {
            // An earlier walk from this node covered its ancestors too, so its answer settles the
            // nodes passed on the way here: with p below q below r and r known as not found, p and
            // q learn "not found" as well.
            found = (known & Match::Found) != 0;
            break;
        }
        // Noted before the test, so that a matching node learns the answer as well.
        context.trail.push_back(node);
        if (decide(node, context))
        {
            found = true;
            break;
        }
    }
    // every node on the way up has the same answer as the point where the walk ended
    for (size_t i = mark; i < context.trail.size(); ++i)
        context.learn(previous, context.trail[i], found ? Match::Walked | Match::Found : Match::Walked);
    context.trail.resize(mark);
    return found;
}

template <typename Node> bool NextSelector<Node>::match(const Node &node, Match &context) const
{
    if (!this->own(node, context)) return false;
    const XML::xmlNode *self = node.node();
    if (self == nullptr || self->parent == nullptr) return false;
    switch (combinator)
    {
    case '+':
        // Only the nearest sibling is asked, whatever its kind, so for "b + i" a text node between
        // the two elements is tested against "b".
        return self->prev != nullptr && decide(self->prev, context);
    case '>':
        return decide(self->parent, context);
    default:
        return walk(self->parent, context);
    }
}

template <typename Node> Block *Selector<Node>::process(int token, const char *text, size_t length)
{
    if (current != nullptr && current->process(token, text, length) != nullptr) return this;
    current = nullptr;
    switch (token)
    {
    case '*':
    case '.':
    case ':':
    case '[':
    case IDENT:
    case HASH:
    {
        bool chained = !next.empty();
        // The argument &last() is evaluated before the list grows, so it names the compound that
        // is rightmost now. Only the first NextSelector has chained false, its neighbour being the
        // plain first compound.
        current = &next.emplace_back(&last(), 0, chained);
        current->process(token, text, length);
        return this;
    }
    case '+':
    case '>':
    {
        bool chained = !next.empty();
        current = &next.emplace_back(&last(), static_cast<char>(token), chained);
        return this;
    }
    case S:
        return this;
    default:
        // Summed afresh each time, as more compounds may follow a token handed back: "a ~ b {"
        // gives 1 at "~" and 2 at "{".
        specificity = first.specificity();
        for (const NextSelector<Node> &compound : next)
            specificity += compound.specificity();
        return nullptr;
    }
}

template <typename Node> std::string Selector<Node>::toString() const
{
    std::string out = first.toString();
    for (const NextSelector<Node> &compound : next)
        out += compound.toString();
    return out;
}

template <typename Node> bool Selector<Node>::match(const Node &node) const
{
    Match context;
    return match(node, context);
}

// The first compound counts too, so a chain with 998 further ones is still tested and one with 999
// is not.
template <typename Node> bool Selector<Node>::match(const Node &node, Match &context) const
{
    // a test recurses once per compound it gets past: a hostile chain must not overflow the stack
    if (next.size() + 1 >= longest) return false;
    context.reset();
    return last().match(node, context);
}

template <typename Node> Block *Selectors<Node>::process(int token, const char *text, size_t length)
{
    if (current == nullptr) return nullptr;
    if (current->process(token, text, length) != nullptr) return this;
    // An empty place still makes a selector: "a,,b" gives three, the middle one with no tests and
    // specificity 0.
    if (token == ',')
        current = &list.emplace_back();
    else if (token == '{')
    {
        current = nullptr;
        return nullptr;
    }
    return this;
}

template <typename Node> std::string Selectors<Node>::toString() const
{
    std::string out;
    for (const Selector<Node> &selector : list)
    {
        if (&selector != &list.front()) out += ',';
        out += selector.toString();
    }
    return out;
}

// The template bodies are in this source file, so another node type needs its own instantiations
// here or its users will not link.
template class SimpleSelector<Html::Dom::Node>;
template class NextSelector<Html::Dom::Node>;
template class Selector<Html::Dom::Node>;
template class Selectors<Html::Dom::Node>;

} // namespace Norvander::CSS
