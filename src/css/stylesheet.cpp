/*
 * Splits a token stream into statements and offers the rules read from it to the elements of a
 * document. Stylesheet passes each token to the open import, rule or at-block; when that returns
 * null, the same token starts the next statement. inlinizeEach gives every rule to every element,
 * while inlinize builds an Index from the rules on each call, adds only the candidates it finds
 * and shares one Match between the elements. Both add rules in source order.
 */
#include "css/stylesheet.h"

#include "css/element.h"
#include "css/lowercase.h"
#include "css/string.h"
#include "css/tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvander::CSS
{

Block *AtBlock::process(int token, const char *text, size_t length)
{
    // Depth -1 marks a finished statement; the token that finished it was still kept in the text.
    // Counting from 0, "{ a { } }" runs through 1, 2, 1 and -1, and a ";" ends the statement only
    // outside braces.
    if (depth == -1) return nullptr;
    this->text.append(text, length);
    if (token == '{')
        ++depth;
    else if (token == '}')
        depth = depth <= 1 ? -1 : depth - 1;
    else if (token == ';' && depth <= 0)
        depth = -1;
    return this;
}

Block *Import::process(int token, const char *text, size_t length)
{
    if (done) return nullptr;
    // The first string is the URL; once that is set, a later one fails this test and goes to the
    // queries. Only ";" ends the statement, whatever the queries return.
    if (token == STRING && url.empty())
        url.assign(String(text, length));
    else if (token == ';')
        done = true;
    else if (token != URI)
        queries.process(token, text, length);
    return this;
}

template <typename Document, typename Node>
Block *Stylesheet<Document, Node>::process(int token, const char *text, size_t length)
{
    if (current != nullptr && current->process(token, text, length) != nullptr) return this;
    current = nullptr;
    switch (token)
    {
    case '@':
    case PAGE_SYM:
    case MEDIA_SYM:
    case ATKEYWORD:
        current = &atBlocks.emplace_back(std::string(text, length));
        break;
    case S:
    case CDO:
    case CDC:
    case CHARSET_SYM:
        break;
    case IMPORT_SYM:
        // only before every rule; later the rest of the statement goes to the next rule's selectors
        if (rules.empty() && atBlocks.empty()) current = &imports.emplace_back();
        break;
    default:
        if (rules.emplace_back().process(token, text, length) != nullptr)
            current = &rules.back();
        else
            rules.pop_back();
        break;
    }
    return this;
}

template <typename Document, typename Node> std::string Stylesheet<Document, Node>::toString() const
{
    // The text is grouped by kind: an at-block read between two rules is written after both.
    std::string out;
    for (const Import &import : imports)
        out += import.toString();
    for (const Rule<Node> &rule : rules)
    {
        out += rule.toString();
        out += '\n';
    }
    for (const AtBlock &block : atBlocks)
        out += block.toString();
    return out;
}

template <typename Document, typename Node> void Stylesheet<Document, Node>::inlinizeEach(Document &document) const
{
    document.traverse(
        [this](Node &node)
        {
            if (node.node() == nullptr || node.node()->type != XML_ELEMENT_NODE) return true;
            Element<Node> element(node);
            for (const Rule<Node> &rule : rules)
                element.add(rule);
            return true;
        });
}

namespace
{

/// The rules (by source position) that may apply to an element, found by the rightmost compounds of their
/// selectors: an id, else a class, else an element name; compounds with none of these are always tried.
template <typename Node> class Index
{
public:
    explicit Index(const std::list<Rule<Node>> &rules)
    {
        uint32_t position = 0;
        for (const Rule<Node> &rule : rules)
        {
            bool applies = false;
            for (const Selector<Node> &selector : rule.selectors.list)
            {
                // a selector of specificity 0 never applies
                if (selector.specificity == 0) continue;
                applies = true;
                const SimpleSelector<Node> &last = selector.last();
                // One key is enough because a node must meet all tests of the compound: without
                // this id it cannot match. A rule "#a .b, i" is filed under class "b" and under
                // name "i".
                if (!last.ids.empty())
                    file(_ids[last.ids.front()], position);
                else if (!last.classes.empty())
                    file(_classes[last.classes.front()], position);
                else if (!last.name.empty() && last.name != "*")
                    file(_names[last.name], position);
                else
                    file(_always, position);
            }
            // Null keeps the index equal to the source position; such a position is in no bucket,
            // so rule() is not asked for it.
            _rules.push_back(applies ? &rule : nullptr);
            ++position;
        }
    }

    /// The candidates for `node` in source order; `candidates` is reused from element to element.
    void candidates(const XML::xmlNode *node, std::vector<uint32_t> &out) const
    {
        out.assign(_always.begin(), _always.end());
        Lowercase key;
        // Buckets compare bytes exactly, so the node's words go through Lowercase as the ids and
        // names of the selectors did.
        add(_names, lowered(key, reinterpret_cast<const char *>(node->name)), out);
        AttributeValue id(node, "id", true);
        if (id.get() != nullptr) add(_ids, lowered(key, id.get()), out);
        AttributeValue classes(node, "class", true);
        if (classes.get() != nullptr && !_classes.empty())
            for (const char *p = classes.get(); *p != '\0';)
            {
                // Words are split at blanks only, as hasClass does; a different split would lose
                // rules that the test itself accepts.
                while (*p == ' ')
                    ++p;
                const char *start = p;
                while (*p != '\0' && *p != ' ')
                    ++p;
                if (p == start) continue;
                key.clear();
                key.assign(start, size_t(p - start));
                add(_classes, key, out);
            }
        // An element can reach one rule by several keys, and unique removes only neighbours: 5, 2,
        // 2, 7 becomes 2, 5, 7, which is also source order.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    const Rule<Node> &rule(uint32_t position) const { return *_rules[position]; }

private:
    using Buckets = std::unordered_map<std::string, std::vector<uint32_t>>;

    static void file(std::vector<uint32_t> &bucket, uint32_t position)
    {
        // Positions arrive in rising order, so a repeat within one rule can only be the last
        // entry.
        if (bucket.empty() || bucket.back() != position) bucket.push_back(position);
    }

    static const std::string &lowered(Lowercase &key, const char *text)
    {
        // The key is one buffer reused for each lookup, so the returned reference holds its text
        // only until the next call.
        key.clear();
        if (text != nullptr) key.assign(text, strlen(text));
        return key;
    }

    static void add(const Buckets &buckets, const std::string &key, std::vector<uint32_t> &out)
    {
        if (buckets.empty()) return;
        auto found = buckets.find(key);
        if (found != buckets.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }

    Buckets _ids, _classes, _names;
    std::vector<uint32_t> _always;
    // Points into the style sheet's own list, so the index must not outlive that list or see rules
    // removed from it.
    std::vector<const Rule<Node> *> _rules;
};

} // namespace

template <typename Document, typename Node> void Stylesheet<Document, Node>::inlinize(Document &document) const
{
    Index<Node> index(rules);
    std::vector<uint32_t> candidates;
    Match match(true);
    document.traverse(
        [&](Node &node)
        {
            if (node.node() == nullptr || node.node()->type != XML_ELEMENT_NODE) return true;
            index.candidates(node.node(), candidates);
            // Without candidates no Element is built for the node.
            if (candidates.empty()) return true;
            Element<Node> element(node, match);
            for (uint32_t position : candidates)
                element.add(index.rule(position));
            return true;
        });
}

template class Stylesheet<Html::Dom::Document, Html::Dom::Node>;

} // namespace Norvander::CSS
