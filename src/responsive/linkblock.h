#pragma once
#include "responsive/blockgenerator.h"
#include "responsive/linkcontainer.h"
#include "responsive/linksettings.h"
#include "responsive/template.h"

#include <memory>

namespace Norvander::Responsive
{

/// A text link; the types "link", "unsubscribe" and "webversion" make the same block.
class LinkBlock : public IndependentBlock
{
public:
    class ReadOnly
    {
    public:
        ReadOnly(const Version &version, const JSON::Value &json);
        virtual ~ReadOnly() = default;

        JSON::Value json;
        Template label;
        AdvancedProperties properties;
        /// Applied after a modifier's own rewriting, without personalisation data.
        LinkSettings settings;
        Font font;
    };

    LinkBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json);
    LinkBlock(const LinkBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> container);

    /// The label throws "Personalization: ..." unless prepared with the ignore-errors flag.
    JSON::Value json() const override;
    /// Also for the other two JSON types, which stay in the written JSON.
    const char *type() const override { return "link"; }
    Pointer modifyLink(LinkModifier &modifier) const override;
    Pointer personalize(const Tessarin::Data *data) const override;
    bool compile(bool quiet) const override;
    void generate(Html::Dom::Element &cell) const override;

    const LinkContainer &link() const { return *_link; }

private:
    std::shared_ptr<const ReadOnly> _block;
    std::shared_ptr<const LinkContainer> _link;
};

} // namespace Norvander::Responsive
