#pragma once
#include "css/declarations.h"
#include "css/match.h"
#include "css/recycler.h"
#include "css/rule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Norvander::CSS
{

/*
 * The inlining state of one element: the winning declaration of every property
 * among the rules applied so far, with its specificity. Going, it merges them
 * with the element's own style attribute (which wins unless the rule's
 * declaration is important) and writes the result, "name:value;" sorted by name
 * without blanks. An element that no rule reached is left as it was. The
 * declarations are the rules' own and must outlive the Element.
 */
template <typename Node> class Element
{
public:
    explicit Element(const Node &node);
    /// Tests with a context shared from element to element, which reads attribute values in place, and tests
    /// longhands without exceptions; the result is the same.
    Element(const Node &node, Match &shared);
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
    /// Writes the style attribute, unless an exception is on its way out; a binding error propagates.
    virtual ~Element() noexcept(false);

    /// Applies one rule with the largest specificity of its selectors that match; a rule without one (0, as
    /// for "*") changes nothing.
    void add(const Rule<Node> &rule);

private:
    struct Entry
    {
        uint32_t specificity;
        const Declaration *declaration;
    };
    /// Keyed by the declarations' own names, which outlive the Element; nodes recycled, as an element
    /// gathers a few dozen properties and goes.
    using Map =
        std::map<std::string_view, Entry, Declarations::Order, Recycler<std::pair<const std::string_view, Entry>>>;

    /// The shorthand of a padding or margin longhand, or an empty text.
    std::string_view shorthand(const std::string &name) const;

    Node _node;
    std::unique_ptr<Match> _own;
    Match &_match;
    Map _map;
    int _exceptions;
};

} // namespace Norvander::CSS
