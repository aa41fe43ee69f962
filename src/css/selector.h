#pragma once
/*
 * Selector lists (the part of a rule before "{"), parsed token by token,
 * tested against nodes of an HTML tree and written back as text. A list holds
 * selectors separated by ","; a selector is a chain of compounds, the first a
 * SimpleSelector and every later one a NextSelector that knows the compound on
 * its left and the combinator between them (descendant, "+" or ">"; "~" is
 * ignored, so "a ~ b" reads as "a b").
 *
 * Deliberate departures from browser CSS that the built-in style sheets rely
 * on: siblings are nodes of every kind, classes split at blanks only, the
 * ancestor walk reaches the document node (which has no name, so "div p"
 * matches every p with a parent), and an attribute with an empty value counts
 * as absent. Parsed selectors are only read: one list may be tested from
 * several threads, each with its own Match.
 */
#include "css/attribute.h"
#include "css/block.h"
#include "css/identifier.h"
#include "css/lowercase.h"
#include "css/match.h"
#include "css/pseudo.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Norvander::CSS
{

/// A compound selector: element name, classes, ids, attributes and pseudo-classes, all to be met.
template <typename Node> class SimpleSelector : public Block
{
public:
    SimpleSelector() = default;
    SimpleSelector(const SimpleSelector &) = delete;
    SimpleSelector &operator=(const SimpleSelector &) = delete;

    Block *process(int token, const char *text, size_t length) override;
    /// Name, classes, ids, attributes, pseudo-classes: always in this order.
    std::string toString() const override;
    ~SimpleSelector() override = default;
    /// The node passes this compound's tests (and, for a later compound, its chain's to the left).
    virtual bool match(const Node &node) const;
    virtual bool match(const Node &node, Match &context) const { return own(node, context); }

    /// No name, class, id, attribute or pseudo-class yet.
    bool empty() const;
    /// This compound's share of its selector's specificity.
    uint32_t specificity() const;

    Lowercase name;
    std::vector<Identifier> classes;
    std::vector<std::string> ids;
    std::vector<Attribute<Node>> attributes;
    std::vector<Pseudo<Node>> pseudos;
    /// The member receiving tokens, or null.
    Block *current = nullptr;

protected:
    /// The compound's own tests, without the chain.
    bool own(const Node &node, Match &context) const;
};

/// A later compound of a chain.
template <typename Node> class NextSelector : public SimpleSelector<Node>
{
public:
    /// `chained`: the compound on the left is itself a NextSelector.
    NextSelector(const SimpleSelector<Node> *previous, char combinator, bool chained)
        : previous(previous), combinator(combinator), chained(chained)
    {
    }

    /// The combinator (a blank for the descendant one), then the compound.
    std::string toString() const override;
    using SimpleSelector<Node>::match;
    bool match(const Node &node, Match &context) const override;

    /// The compound on the left; owned by the same selector.
    const SimpleSelector<Node> *previous;
    /// 0 (descendant), '+' or '>'.
    char combinator;
    bool chained;

private:
    /// previous's answer for one node, asked once per test.
    bool decide(const XML::xmlNode *node, Match &context) const;
    /// Whether previous matches `start` or one of its ancestors.
    bool walk(const XML::xmlNode *start, Match &context) const;
};

/// A chain of compounds with its specificity.
template <typename Node> class Selector : public Block
{
public:
    Selector() = default;
    Selector(const Selector &) = delete;
    Selector &operator=(const Selector &) = delete;

    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override;

    /// The rightmost compound, which a test starts from.
    const SimpleSelector<Node> &last() const { return next.empty() ? first : next.back(); }
    bool match(const Node &node) const;
    /// One test; forgets what `context` learnt in an earlier one. A chain of `longest` compounds or more never
    /// matches.
    bool match(const Node &node, Match &context) const;

    static constexpr size_t longest = 1000;

    SimpleSelector<Node> first;
    /// A list, so that the compounds' pointers to their left neighbours stay valid.
    std::list<NextSelector<Node>> next;
    SimpleSelector<Node> *current = &first;
    /// 65536 per id, 256 per class, attribute and known pseudo-class, 1 per element name; set whenever a token
    /// is handed back.
    uint32_t specificity = 0;
};

/// Selectors separated by ","; takes tokens up to "{".
template <typename Node> class Selectors : public Block
{
public:
    Selectors() : current(&list.emplace_back()) {}
    Selectors(const Selectors &) = delete;
    Selectors &operator=(const Selectors &) = delete;

    Block *process(int token, const char *text, size_t length) override;
    /// Joined by "," without blanks.
    std::string toString() const override;

    std::list<Selector<Node>> list;
    /// Null once "{" was seen.
    Selector<Node> *current;
};

} // namespace Norvander::CSS
