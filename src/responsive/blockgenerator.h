#pragma once
/*
 * The block types, made by `Element::create` and rendered on the thread that renders their document;
 * read-only parts shared by every personalised and modified copy: `LinkContainer` (`ReadOnly`, `Link` with
 * `url(data)`, parameters merged into http and https URLs only, and `valid`; the texts `attribute` hands out live
 * as long as the container) and `ContainerLink`, the copy-on-write `LinkImpl` that link modifiers write through;
 * `LinkBlock` ("link", "unsubscribe" and "webversion"; its own `LinkSettings` run after a modifier, without data),
 * `HeadingBlock`, `SpacerBlock` and `SeparatorBlock` (`IndependentBlock`s, generator cached by the first
 * `prepare`); `TextBlock` with its `TextGenerator` (a new one per `prepare`; an empty personalised content
 * downloads "url" through `Resources::raw`, "HTML: Unable to retrieve content <url>" on failure; lines as text
 * nodes and `br`); `ButtonBlock` with `ButtonSize`, `ButtonFont` (white unless the block's own copy of "font" names
 * a colour) and `ButtonGenerator` (the size-class layout up to 18, the padding layout of 19 and 20, both in their
 * own row, and the standard frame from 21; the button's own link settings are read, not applied); `ImageBlock` with
 * `ImageGenerator` (a new one per `prepare`: the picture's size through `Resources::dimension`, or its bytes
 * through `Resources::image` under the embed flag without the web-version flag; `setImageDimensions` computes the
 * width wide and saturates it to 0..the room, a zero side is "Image: Invalid image <src>"; the Content-ID is
 * `std::hash` of the personalised source) and `JsonImage`, the image modifiers' view of its JSON; `HtmlBlock` with
 * `HtmlGenerator` (the tree parsed once per block by version, libxml2 up to 23 and a myhtml fragment from 24; under
 * the embed flag the generator works on a clone whose "img" sources `fetchImages` points at parts; links rewritten
 * inside conditional comments through `NodeWrapper::msContent`/`replaceMSContent`); `Columns` (up to twelve
 * `Column`s whose `Column::ReadOnly` is the nested context of their blocks, width (W + 20) / 12 × size − 20; a
 * `Nesting`, so `Elements::count` reaches into them) with `ColumnsGenerator` and `ColumnGenerator`, and `Container`
 * with `ContainerGenerator` (its blocks' rows or cells in its place, no row of its own). `VideoBlock` with
 * `VideoGenerator` (a new one per `prepare`; `VideoProviders`, built once, asks `YouTube` and then `Vimeo`, whose
 * Boost.Regex forms match whole addresses, for a `VideoThumbnail`; the still from the thumbnail service is
 * downloaded under the embed flag without the web-version flag and embedded once per Content-ID; the web version
 * with "embed" writes the player's `iframe`) and `VideoLink`, through which link modifiers see the video's own
 * address when the block has no link (version 23 on). `FeedBlock` and `ImportBlock` (a `DownloadBlock` each, with
 * `DownloadGenerator`): the personalised address through `Resources::raw`, the items of an `RSS::Document` or the
 * downloaded block objects built into a `Container` in an `ImportedContext` one download deeper, prepared in its
 * place (prepare mode) or put in the block's place by `expand` when the address needs no data; at depth 8 "Feed:
 * Too many nested imports" / "Import: Too many nested imports". `Platform::Base` with `Platform::Dummy`, `Twitter`,
 * `Facebook`, `LinkedIn` and `GooglePlus` (made by name from `Platform::factories`, letter case counting;
 * `icon(type)` under the icon server's "/Socials/"; follow addresses from the identifier, share endpoints with
 * their query variables) and the button links `SocialLink`, `FollowLink` and `ShareLink` (URL computed on demand,
 * kept once a modifier replaced it); `FollowBlock` and `ShareBlock` (platforms owned by their read-only part,
 * `SocialReadOnly` with `align`, `size`, `iconType`; write-back of identifiers and changed attributes; a new block
 * per link modification) with `SocialGenerator` (`FollowGenerator`, `ShareGenerator` and their
 * `PlatformGenerator`s: a label row over rows of (room ÷ (icon + 5)) buttons, at least one; icons downloaded only
 * to be embedded, one part per icon address). `Hosts` holds the outside hosts of rendering: the providers' own, and
 * the thumbnail service, icon server and Facebook application (CMake cache variables `KESTROM_THUMBNAIL_HOST`,
 * `KESTROM_ICON_HOST`, `KESTROM_FACEBOOK_APP_ID`, `KESTROM_FACEBOOK_REDIRECT`, defaults under ".invalid").
 * `MIME::embedOnce` adds a picture's part only when the message has no part of that Content-ID. `shown` is the
 * client and display-condition rule of blocks and columns. Template errors of labels and contents throw
 * "Personalization: ..." unless the rendering ignores errors.
 *
 * It links: html, xml, tessarin, mime, image, Boost.Regex.
 */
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
/// Whether an element takes part in a rendering with these flags: mail-only elements leave the web version,
/// web-only elements the mail; then the display conditions decide.
bool shown(const Element &element, unsigned flags);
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
