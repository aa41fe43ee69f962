#pragma once
#include "responsive/element.h"
#include "responsive/generator.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

/// Appends a comment holding `text` as the last child of `parent`.
void appendComment(Html::Dom::Element &parent, const char *text);
/// The context's width less the block's margins and paddings on both sides; negative when they leave no room.
int64_t contentWidth(const Block &block);
/// Appends a text node (escaped on output, also when empty) as the last child of `parent`.
void appendText(Html::Dom::Element &parent, const std::string &text);

/**
 * The generator of a content block: writes it as the nest of tables that gives
 * every block the same responsive row, with the block's margin, background,
 * padding, container properties and device class. Holds the flags of the
 * `prepare` that made it and a pointer to its block, which the document keeps
 * alive while the generator is used.
 */
class BlockGenerator : public Generator
{
public:
    BlockGenerator(const Block *block, unsigned flags) : _block(block), _flags(flags) {}

    void row(Html::Dom::Element &table) const override;
    /// Background colour, padding, then the "container" css and attributes.
    void container(Html::Dom::Element &cell) const override;
    /// The margin, as the cell's padding.
    void margin(Html::Dom::Element &cell) const override;
    /// Mail-only blocks leave the web version, web-only blocks the mail; then the display conditions decide.
    bool enabled(unsigned flags) const override;
    void visibility(Html::Dom::Element &element) const override;

    const Block &block() const { return *_block; }
    unsigned flags() const { return _flags; }

private:
    const Block *_block;
    unsigned _flags;
};

/**
 * Base of the blocks that write all their content themselves. The first
 * `prepare` makes the generator and keeps it; later calls return that one,
 * whatever their flags. The cache is written without a lock: one element must not
 * be prepared from two threads at once.
 */
class IndependentBlock : public Block
{
public:
    class IndependentGenerator : public BlockGenerator
    {
    public:
        IndependentGenerator(const IndependentBlock *block, unsigned flags) : BlockGenerator(block, flags) {}
        void generate(Html::Dom::Element &cell) const override;
    };

    IndependentBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json) : Block(context, json) {}
    /// The personalising copy starts without a generator.
    IndependentBlock(const IndependentBlock &other, const Tessarin::Data *data) : Block(other, data) {}

    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    /// Writes the block's content into its content cell.
    virtual void generate(Html::Dom::Element &cell) const = 0;

    /// Null until the first `prepare`.
    const IndependentGenerator *generator() const { return _generator.get(); }
    /// Whether template errors are tolerated: only after a `prepare` with the ignore-errors flag.
    bool ignoresErrors() const { return _generator && (_generator->flags() & Flags::ignoreErrors); }

private:
    mutable std::shared_ptr<const IndependentGenerator> _generator;
};

} // namespace Norvander::Responsive
