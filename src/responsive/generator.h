#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace Norvander::Html::Dom
{
class Element;
}

namespace Norvander::Responsive
{

class MIME;

/**
 * What a block, an attachment or an embedded item hands out for one rendering:
 * made by `prepare`, immutable and shared once made, and used on the rendering
 * thread. The page builder calls `enabled` and then `outerrow` with the page's
 * main cell; a column calls `cell`. Only `prepare(MIME&)` may change the message.
 */
class Generator
{
public:
    virtual ~Generator() = default;

    /// Adds what the generator needs to the message (embedded images, attachment parts).
    virtual void prepare(MIME &mime) const;
    /// The whole row in the main cell: a "table" of class "row", then `visibility` and `row` on it.
    virtual void outerrow(Html::Dom::Element &parent) const;
    virtual void row(Html::Dom::Element &table) const;
    /// The block as one cell of a column, `width` pixels wide.
    virtual void cell(Html::Dom::Element &parent, size_t width) const;
    virtual void container(Html::Dom::Element &cell) const;
    virtual void margin(Html::Dom::Element &cell) const;
    /// The block's own content.
    virtual void generate(Html::Dom::Element &cell) const;
    /// Whether the generator takes part in a rendering with these flags.
    virtual bool enabled(unsigned flags) const;
    /// The classes and attributes that hide the block on some devices or clients.
    virtual void visibility(Html::Dom::Element &element) const;
};

class Generators
{
public:
    using List = std::vector<std::shared_ptr<const Generator>>;
    virtual ~Generators() = default;

    void append(std::shared_ptr<const Generator> generator) { _list.push_back(std::move(generator)); }
    void reserve(size_t size) { _list.reserve(size); }
    const List &list() const { return _list; }

private:
    List _list;
};

} // namespace Norvander::Responsive
