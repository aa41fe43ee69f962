#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/element.h"
#include "responsive/elements.h"
#include "responsive/generator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Responsive
{

/// One column of a columns element: its blocks, laid out in its width.
class Column
{
public:
    /// The context of the column's blocks: nested, the column's width, the document's version.
    class ReadOnly : public Context
    {
    public:
        ReadOnly(std::shared_ptr<const Context> parent, uint8_t size, int32_t width, const JSON::Value &json)
            : parent(std::move(parent)), size(size), width_(width), background(json), json(json)
        {
        }

        bool nested() const override { return true; }
        int width() const override { return width_; }
        const Version &version() const override { return parent->version(); }

        std::shared_ptr<const Context> parent;
        uint8_t size;
        int32_t width_;
        Background background;
        JSON::Value json;
    };

    /// Writes the column's table into its wrapper cell, with the blocks that take part.
    class ColumnGenerator : public Generator
    {
    public:
        ColumnGenerator(const Column *column, unsigned flags) : _column(column), _flags(flags) {}

        void prepare(MIME &mime) const override;
        void generate(Html::Dom::Element &cell) const override;

        Generators generators;

    private:
        const Column *_column;
        unsigned _flags;
    };

    Column(std::shared_ptr<const ReadOnly> readOnly, Elements elements)
        : _readOnly(std::move(readOnly)), _elements(std::move(elements))
    {
    }
    virtual ~Column() = default;

    /// The column's JSON, with "blocks" written when it holds any.
    JSON::Value json() const;

    const std::shared_ptr<const ReadOnly> &readOnly() const { return _readOnly; }
    const Elements &elements() const { return _elements; }

private:
    std::shared_ptr<const ReadOnly> _readOnly;
    Elements _elements;
};

/// Up to twelve columns side by side on a grid of twelve; thirteen or more give none.
class Columns : public Element, public Nesting
{
public:
    using List = std::vector<std::shared_ptr<const Column>>;

    class ColumnsGenerator : public Generator
    {
    public:
        ColumnsGenerator(const Columns *columns, unsigned flags) : _columns(columns), _flags(flags) {}

        void prepare(MIME &mime) const override;
        /// One row with the element's background, one wrapper cell per column.
        void row(Html::Dom::Element &table) const override;
        bool enabled(unsigned flags) const override { return shown(*_columns, flags); }
        void visibility(Html::Dom::Element &table) const override;

        Generators generators;

    private:
        const Columns *_columns;
        unsigned _flags;
    };

    Columns(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    Columns(const Columns &other, const Tessarin::Data *data, List columns);

    JSON::Value json() const override;
    const char *type() const override { return "columns"; }
    /// Always a new element: the element itself modified, then every block of every column.
    Pointer modify(Modifier &modifier) const override;
    /// Errors of the blocks pass out.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    int images() const override;
    /// Every block is compiled, also after one failed.
    bool compile(bool quiet) const override;

    const std::vector<Elements> &lists() const override { return _lists; }
    const List &columns() const { return _columns; }

private:
    List _columns;
    // The columns' block lists, for counting.
    std::vector<Elements> _lists;
};

/// Blocks grouped without a layout of their own: written as if they stood in its place.
class Container : public Element
{
public:
    class ContainerGenerator : public Generator
    {
    public:
        explicit ContainerGenerator(unsigned flags) : _flags(flags) {}

        void prepare(MIME &mime) const override;
        void outerrow(Html::Dom::Element &parent) const override;
        /// Always throws: a container has no row of its own.
        void row(Html::Dom::Element &table) const override;
        void cell(Html::Dom::Element &parent, size_t width) const override;

        Generators generators;

    private:
        unsigned _flags;
    };

    Container(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    Container(const Container &other, const Tessarin::Data *data, Elements elements);

    JSON::Value json() const override;
    const char *type() const override { return "container"; }
    Pointer modify(Modifier &modifier) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    /// Calls back once, with a container of the expanded blocks, when the last block has answered.
    void expand(Resources *resources, const Callback &callback) const override;
    Pointer personalize(const Tessarin::Data *data) const override;

    const Elements &elements() const { return _elements; }

private:
    Elements _elements;
};

} // namespace Norvander::Responsive
