#pragma once
#include "mime/contentid.h"
#include "responsive/blockgenerator.h"
#include "responsive/hypertext.h"
#include "responsive/linksettings.h"
#include "responsive/template.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvander::Responsive
{

class Resource;

/// HTML that the author wrote ("content", else "source") or that is downloaded from "url", copied into the cell.
class HtmlBlock : public Block
{
public:
    using Tree = std::shared_ptr<HyperText::DocumentWrapper>;

    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        /// Read and kept; the block applies no settings of its own.
        LinkSettings settings;
        Font font;
        Template url;
        /// Whether "content" or "source" is there; otherwise "url" is used.
        bool content;
    };

    /**
     * Writes one rendering of the block. Under the embed-images flag it works on
     * a copy of the block's tree, whose image sources it points at the parts it
     * embeds, so the block itself keeps its sources for the next rendering.
     */
    class HtmlGenerator : public BlockGenerator
    {
    public:
        HtmlGenerator(const HtmlBlock *block, unsigned flags, Tree tree);

        /// One part per Content-ID: a picture whose identifier the message holds already adds none.
        void prepare(MIME &mime) const override;
        void generate(Html::Dom::Element &cell) const override;

        /// With the embed-images flag, downloads every "img" and points its "src" at the part it will become.
        void fetchImages(Resources *resources);
        void tree(Tree tree) { _tree = std::move(tree); }

        using Pictures = std::vector<std::pair<Mime::ContentID, std::shared_ptr<const Resource>>>;
        /// The downloaded pictures, in the order their downloads finished.
        const Pictures &pictures() const { return *_images; }

    private:
        const HtmlBlock &html() const { return static_cast<const HtmlBlock &>(block()); }
        /// Throws "HTML: Unable to parse HTML content: " and the content without a tree.
        void parsed() const;

        Tree _tree;
        // Shared with the download callbacks, which may answer after `prepare` has returned.
        std::shared_ptr<Pictures> _images = std::make_shared<Pictures>();
    };

    HtmlBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    /// A copy with other data and another tree (empty: parsed again when asked).
    HtmlBlock(const HtmlBlock &other, const Tessarin::Data *data, Tree tree);

    /// The personalised "url" when not empty, else "content" as the tree writes it (the stored one without a tree).
    JSON::Value json() const override;
    const char *type() const override { return "html"; }
    Pointer modifyImage(ImageModifier &modifier) const override;
    /// Links in the HTML and inside its conditional comments.
    Pointer modifyLink(LinkModifier &modifier) const override;
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    int images() const override;
    /// The URL is compiled only when the content compiles.
    bool compile(bool quiet) const override;

    /// The personalised content parsed (errors tolerated), made on first use; empty when it does not parse.
    const Tree &document() const;
    /// The text parsed as the version asks: libxml2 up to 23, a myhtml fragment from 24. Never throws.
    Tree wrap(const std::string &html) const;

    const ReadOnly &htmlReadOnly() const { return *_html; }
    const Template &content() const { return _content; }

private:
    std::shared_ptr<const ReadOnly> _html;
    Template _content;
    // Filled without a lock on first use: one block is rendered by one thread at a time.
    mutable Tree _tree;
};

} // namespace Norvander::Responsive
