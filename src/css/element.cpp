/*
 * Collects the winning declarations for one element while `add` is called rule by rule, and writes
 * them into its style attribute on destruction. The map holds views and pointers into the rules,
 * not copies. Whether `_own` is set selects the mode: a private context with copied attribute
 * values and the throwing `Base`, or a shared context and the test without exceptions.
 */
#include "css/element.h"

#include "css/base.h"
#include "html/node.h"

#include <exception>
#include <stdexcept>

namespace Norvander::CSS
{

template <typename Node>
Element<Node>::Element(const Node &node)
    : _node(node), _own(std::make_unique<Match>(false)), _match(*_own), _exceptions(std::uncaught_exceptions())
{
}

template <typename Node>
Element<Node>::Element(const Node &node, Match &shared)
    : _node(node), _match(shared), _exceptions(std::uncaught_exceptions())
{
}

template <typename Node> std::string_view Element<Node>::shorthand(const std::string &name) const
{
    if (!_own) return Base::of(name);
    try
    {
        Base base(name);
        // a prefix of the name, which outlives the view
        return std::string_view(name).substr(0, base.name().size());
    }
    catch (const std::runtime_error &)
    {
        return {};
    }
}

namespace
{

/// Whether a declaration with this specificity loses against what a property holds already.
bool loses(uint32_t specificity, const Declaration &declaration, uint32_t held, const Declaration &holder)
{
    // Importance decides before specificity, and a tie does not lose: at 10 against 10 the later
    // rule replaces the earlier one. An important declaration at 1 beats a plain one at 100.
    if (holder.important && !declaration.important) return true;
    return specificity < held && holder.important == declaration.important;
}

} // namespace

template <typename Node> void Element<Node>::add(const Rule<Node> &rule)
{
    uint32_t specificity = 0;
    for (const Selector<Node> &selector : rule.selectors.list)
        if (selector.specificity > specificity && selector.match(_node, _match)) specificity = selector.specificity;
    if (specificity == 0) return;
    for (const auto &[name, declaration] : rule.declarations)
    {
        auto held = _map.find(name);
        if (held != _map.end() && loses(specificity, declaration, held->second.specificity, *held->second.declaration))
            continue;
        // A held shorthand can also block a longhand: "padding" at 100 keeps out "padding-left" at
        // 10 when both are equally important.
        std::string_view base = shorthand(name);
        if (!base.empty())
        {
            auto whole = _map.find(base);
            if (whole != _map.end() &&
                loses(specificity, declaration, whole->second.specificity, *whole->second.declaration))
                continue;
        }
        if (held != _map.end())
            held->second = Entry{specificity, &declaration};
        else
            _map.emplace(name, Entry{specificity, &declaration});
    }
}

template <typename Node> Element<Node>::~Element() noexcept(false)
{
    // The count tells unwinding that began during this object's life from one already under way.
    // Writing could throw, and a second exception leaving a destructor during unwinding would end
    // the program.
    if (_map.empty() || std::uncaught_exceptions() > _exceptions) return;
    AttributeValue style(_node.node(), "style", !_own);
    // Must live until the text is built, as the map takes pointers to its declarations.
    Declarations own(style.get() != nullptr ? std::string(style.get()) : std::string());
    for (const auto &[name, declaration] : own)
    {
        auto held = _map.find(name);
        // an important rule beats the element's own style, important or not
        if (held != _map.end() && held->second.declaration->important) continue;
        if (name == "padding" || name == "margin")
        {
            // the element's shorthand replaces the longhands that rules gave
            std::string prefix = name + "-";
            // The order is by bytes, so all names with the prefix lie side by side; "padding"
            // itself sorts before them.
            auto end = _map.lower_bound(prefix);
            while (end != _map.end() && end->first.starts_with(prefix))
                ++end;
            _map.erase(_map.lower_bound(prefix), end);
        }
        _map.insert_or_assign(name, Entry{0, &declaration});
    }
    std::string text;
    // In name order a shorthand precedes its longhands, so "margin-top" still takes effect after
    // "margin".
    for (const auto &[name, entry] : _map)
    {
        text += name;
        text += ':';
        text += entry.declaration->value;
        if (entry.declaration->important) text += "!important";
        text += ';';
    }
    _node.attribute("style", text.c_str());
}

template class Element<Html::Dom::Node>;

} // namespace Norvander::CSS
