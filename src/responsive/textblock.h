#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/template.h"

#include <memory>
#include <string>

namespace Norvander::Responsive
{

/// Plain text with line breaks, from "content" (or "source") or, when that personalises to nothing, downloaded
/// from "url".
class TextBlock : public Block
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        Template content;
        Font font;
        Template url;
    };

    /// Holds the text to write; a download replaces it before the page is built.
    class TextGenerator : public BlockGenerator
    {
    public:
        TextGenerator(const TextBlock *block, unsigned flags) : BlockGenerator(block, flags) {}

        /// The block's font on the cell, then the lines as text with a "br" between two.
        void generate(Html::Dom::Element &cell) const override;

        const std::string &text() const { return _text; }
        void text(std::string text) { _text = std::move(text); }

    private:
        std::string _text;
    };

    TextBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    TextBlock(const TextBlock &other, const Tessarin::Data *data);

    JSON::Value json() const override;
    const char *type() const override { return "text"; }
    /// A new generator every time. A failed download throws "HTML: Unable to retrieve content <url>" from the
    /// resources' callback.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    /// The URL is compiled only when the content compiles.
    bool compile(bool quiet) const override;

    const ReadOnly &textReadOnly() const { return *_text; }

private:
    std::shared_ptr<const ReadOnly> _text;
};

} // namespace Norvander::Responsive
