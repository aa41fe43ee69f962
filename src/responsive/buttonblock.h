#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/linkcontainer.h"
#include "responsive/linksettings.h"
#include "responsive/template.h"

#include <memory>
#include <optional>
#include <string>

namespace Norvander::Responsive
{

/**
 * A call-to-action button: a small table whose cell carries the colour, the
 * padding and the label, optionally inside a link. Documents up to version 20
 * have their own row and size classes; later ones the standard block frame.
 */
class ButtonBlock : public Block
{
public:
    /// The button cell's padding: an integer for all sides, or an object; anything else is 0, 0, 10, 10.
    class ButtonSize : public Paddings
    {
    public:
        explicit ButtonSize(const JSON::Value &json);
    };

    /// The label's font; without a colour it is white.
    class ButtonFont : public Font
    {
    public:
        ButtonFont(const Version &version, JSON::Value json) : Font(&version, std::move(json)) {}
    };

    class ReadOnly
    {
    public:
        /// Works on a deep copy of `json`, into whose "font" object the default colour goes.
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        /// "size" as text, "small" without one.
        std::string size() const;
        /// "color", "#2ba6cb" without one; up to version 15 a few colour names stand for their old values.
        std::string color() const;
        std::optional<std::string> corners() const { return memberText(json.get("corners")); }

        JSON::Value json;
        const Version &version;
        Template label;
        /// Read, but a button's link is only rewritten by the document's modifiers.
        LinkSettings settings;
        ButtonSize buttonSize;
        AdvancedProperties properties;
        ButtonFont font;
    };

    class ButtonGenerator : public BlockGenerator
    {
    public:
        ButtonGenerator(const ButtonBlock *block, unsigned flags) : BlockGenerator(block, flags) {}

        void row(Html::Dom::Element &table) const override;
        void container(Html::Dom::Element &cell) const override;
        void generate(Html::Dom::Element &cell) const override;

    private:
        const ButtonBlock &button() const { return static_cast<const ButtonBlock &>(block()); }
        /// The button cell, with the label as its text when there is no link.
        Html::Dom::Element buttonCell(Html::Dom::Element &table, const std::string &label, bool linked) const;
        void anchor(Html::Dom::Element &cell, const std::string &label) const;
    };

    ButtonBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    ButtonBlock(const ButtonBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> container);

    const char *type() const override { return "button"; }
    /// Holds the default font colour.
    JSON::Value json() const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    Pointer modifyLink(LinkModifier &modifier) const override;
    /// A new generator every time; nothing is downloaded.
    std::shared_ptr<const Generator> prepare(Resources *resources, unsigned flags) const override;
    /// Label, URL and title are all compiled, also after a failure.
    bool compile(bool quiet) const override;

    const ReadOnly &buttonReadOnly() const { return *_button; }
    const LinkContainer &link() const { return *_link; }

private:
    std::shared_ptr<const ReadOnly> _button;
    std::shared_ptr<const LinkContainer> _link;
};

} // namespace Norvander::Responsive
