#pragma once
#include "foundation/json/value.h"
#include "responsive/element.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Norvander::Responsive
{

/**
 * The ordered blocks of a document, a container or a column. Never changes once
 * made; copies share every element they do not change.
 */
class Elements
{
public:
    using List = std::vector<std::shared_ptr<const Element>>;
    using Callback = std::function<void(Elements &&)>;

    Elements() = default;
    explicit Elements(List list) : _list(std::move(list)) {}
    /// An array, else its "blocks" array, else its "rows"; in a nested context "columns" entries are left out.
    Elements(const std::shared_ptr<const Context> &context, const JSON::Value &value);
    /// Every element modified; unchanged ones are the same pointers.
    Elements(const Elements &other, Modifier &modifier);
    /// Every element personalised; the ones that disappear for these data are left out.
    Elements(const Elements &other, const Tessarin::Data *data);
    Elements(const Elements &) = default;
    Elements(Elements &&) noexcept = default;
    Elements &operator=(const Elements &) = default;
    Elements &operator=(Elements &&) noexcept = default;
    virtual ~Elements() = default;

    /// Calls back once, when the last element has expanded: before returning when all expand at once.
    void expand(Resources *resources, const Callback &callback) const;
    /// An array of the blocks' JSON; null for an empty list.
    JSON::Value json() const;
    /// Blocks, with those directly inside the columns of a columns block.
    uint32_t count() const;
    uint32_t count(const char *type) const;

    const List &list() const { return _list; }
    List::const_iterator begin() const { return _list.begin(); }
    List::const_iterator end() const { return _list.end(); }
    size_t size() const { return _list.size(); }
    bool empty() const { return _list.empty(); }

private:
    List _list;
};

} // namespace Norvander::Responsive
